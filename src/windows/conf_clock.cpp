#include "windows/conf_clock.h"

#include "conf/pel_conf.h"
#include "core/pel_main.h"

namespace pel {

conf_clock_t conf_clock_t::application() {
    conf_clock_t c;
    c.conf = []() -> const pel_conf_t& { return *pel_main()->conf(); };
    c.now = [] { return time(nullptr); };
    return c;
}

} // namespace pel
