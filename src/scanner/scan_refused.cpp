/*
 * Builds the text for a scan this user may not start, naming the paths it would have covered, and
 * sends that text to the log and the journal.
 */
#include "scanner/scan_refused.h"

#include <libintl.h>
#include <syslog.h>

#include "journal/journal.h"
#include "journal/named_paths.h"
#include "log/pel_log.h"

namespace pel {

std::string scan_blocked_text() {
    return std::string(gettext("Blocked by the administrator")) + ": " +
           gettext("You are not allowed to start Scanner.");
}

std::string naming_paths(const std::string& text, const std::vector<std::string>& paths) {
    // An empty list leaves the text as it is, with no trailing space.
    return paths.empty() ? text : text + " " + named_paths(paths);
}

void journal_scan_refused(const std::string& text) {
    PEL_LOG(LOG_WARNING, text);
    journal()->mess(notify::errors, "Pelmora", text);
}

} // namespace pel
