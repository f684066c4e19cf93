#include "base/kavex_bases.h"

#include <libintl.h>

#include <cerrno>
#include <fstream>

#include "base/pel_error.h"
#include "log/log_on_change.h"

namespace kavex_bases {

namespace {

const time_t three_days = 259200;
const time_t fourteen_days = 1209600;

// The control panel asks every ten seconds: a missing time stamp, or a clock
// behind the last update, is said once and again when it changes or comes
// back after it cleared.
pel::log_on_change_t& unreadable_stamp() {
    static pel::log_on_change_t condition;
    return condition;
}

pel::log_on_change_t& update_in_future() {
    static pel::log_on_change_t condition;
    return condition;
}

} // namespace

time_t get_time(const std::string& path) {
    errno = 0;
    std::ifstream in(path);
    if (!in) {
        const int err = errno;
        PEL_LOG_ON_CHANGE(
            unreadable_stamp(), LOG_INFO,
            pel::pel_error_t("", std::string(gettext("cannot get bases date")) + ": " + path, err).what());
        return 0;
    }
    unreadable_stamp().clear();
    time_t t = 0;
    // A number too large for time_t is no time either.
    if (!(in >> t))
        return 0;
    return t;
}

int get_state(time_t time) { return get_state(time, ::time(nullptr)); }

int get_state(time_t time, time_t now) {
    if (now < time) {
        PEL_LOG_ON_CHANGE(update_in_future(), LOG_WARNING,
                          gettext("Last update occured in the future. Check your system time."));
        return bases_future;
    }
    update_in_future().clear();
    // Compared without forming now - time, which overflows for a time stamp
    // far in the past (a negative number in the file).
    if (time < now - fourteen_days)
        return bases_outdated;
    if (time < now - three_days)
        return bases_aging;
    return bases_fresh;
}

} // namespace kavex_bases
