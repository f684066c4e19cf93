/*
 * Reads one setting by running the configuration script with "-s" and the key through run_script,
 * without blocking, and turns the outcome into exactly one call of `done`. A run that did not
 * work, a run killed by a signal, or output that script_value refuses all give (false, ""). Error
 * text from a run that ended normally is logged and shown, but its output can still be taken.
 * `command` is the argv joined by spaces and is used only in messages.
 */
#include "hubsetup/get_param.h"

#include <libintl.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/run_script.h"
#include "hubsetup/show_warning.h"
#include "base/script_value.h"

namespace hubsetup {

void get_param(const std::string& key, const std::string& unread,
               std::function<void(bool taken, const std::string& value)> done) {
    const std::vector<std::string> argv = {"sh", paths::script(), "-s", key};
    const std::string command = command_text(argv);
    run_script(argv, command, unread, nullptr, script_read_bound_ms,
               [key, command, unread, done](bool worked, const command_result_t& run) {
                   if (!worked) {
                       done(false, std::string());
                       return;
                   }
                   // Killed before it ended: whatever it printed is no value.
                   if (WIFSIGNALED(run.status)) {
                       // failure_text prefers a recorded failure, then the error text, and only
                       // then "killed by signal N". So a killed script that printed errors is
                       // reported by those errors.
                       const std::string failure = failure_text(run);
                       log_error(command + " - " + failure);
                       show_warning(unread, failure);
                       done(false, std::string());
                       return;
                   }
                   // This is not a failure: after the warning the output is still checked below
                   // and can be taken.
                   if (!run.err.empty()) {
                       log_error(run.err);
                       show_warning(gettext("The agent configuration script reported a problem while reading the "
                                            "settings."),
                                    run.err);
                   }
                   std::string value;
                   // script_value fills `value` from the output and returns false for output it
                   // will not pass through unchanged. Such a value is refused here rather than
                   // shown.
                   if (!pel_utils::script_value(run.out, value)) {
                       // Shown as it is, the value would be stored back as
                       // something else at the next OK.
                       char text[512];
                       // A very long key only shortens the message, because snprintf cuts the text
                       // at the 512-byte buffer.
                       std::snprintf(text, sizeof text,
                                     gettext("The value of %s holds a line break or another character that this "
                                             "dialog cannot show, so it is left out."),
                                     key.c_str());
                       log_error(text);
                       show_warning(unread, text);
                       done(false, std::string());
                       return;
                   }
                   done(true, value);
               });
}

} // namespace hubsetup
