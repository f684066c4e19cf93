/*
 * Removes the monitor's pid file when no process holds an fcntl lock on it, taking its path from
 * the monitor's packaged settings. monitor_pid_file turns every failure to find a usable PidFile
 * into an empty string after logging it, and remove_stale_monitor_pid then does nothing.
 */
#include "hubsetup/stale_monitor_pid.h"

#include <unistd.h>

#include <exception>
#include <string>

#include "conf/conf_file.h"
#include "conf/conf_words.h"
#include "hubsetup/fcntl_lock_file.h"
#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"

namespace hubsetup {

namespace {

// The PidFile of the monitor's packaged settings; "" when there is none the
// monitor could use (the reason is logged).
std::string monitor_pid_file() {
    const std::string conf = paths::monitor_conf();
    try {
        const pel::conf_file_t packaged(conf);
        const conf_opt_value_t value = packaged.get_value("", "PidFile", std::string());
        // Only a value the path word accepts is used; its first element, trimmed of blanks and
        // line ends, is the path.
        if (pel::path_word(std::string()).usable(value))
            return conf_opt_value_t::trim(value.get_vector().front(), " \t\r\n");
        log_error(conf + " names no usable PidFile");
    } catch (const std::exception& e) {
        log_error("cannot read " + conf + " - " + e.what());
    }
    return std::string();
}

} // namespace

void remove_stale_monitor_pid() {
    const std::string pid_file = monitor_pid_file();
    if (pid_file.empty())
        return;
    if (file_fcntl_locked(pid_file.c_str())) {
        log_debug(pid_file + " locked");
        return;
    }
    log_debug("unlink:" + pid_file);
    ::unlink(pid_file.c_str());
}

} // namespace hubsetup
