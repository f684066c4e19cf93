#include "base/kavex_bases.h"

#include <libintl.h>

#include <cerrno>
#include <fstream>

#include "base/pel_error.h"
#include "log/pel_log.h"

namespace kavex_bases {

namespace {

const time_t three_days = 259200;
const time_t fourteen_days = 1209600;

} // namespace

time_t get_time(const std::string& path) {
    errno = 0;
    std::ifstream in(path);
    if (!in) {
        const int err = errno;
        PEL_LOG(LOG_INFO,
                pel::pel_error_t("", std::string(gettext("cannot get bases date")) + ": " + path, err).what());
        return 0;
    }
    time_t t = 0;
    // A number too large for time_t is no time either.
    if (!(in >> t))
        return 0;
    return t;
}

int get_state(time_t time) { return get_state(time, ::time(nullptr)); }

int get_state(time_t time, time_t now) {
    if (now < time) {
        PEL_LOG(LOG_WARNING, gettext("Last update occured in the future. Check your system time."));
        return bases_future;
    }
    // Compared without forming now - time, which overflows for a time stamp
    // far in the past (a negative number in the file).
    if (time < now - fourteen_days)
        return bases_outdated;
    if (time < now - three_days)
        return bases_aging;
    return bases_fresh;
}

} // namespace kavex_bases
