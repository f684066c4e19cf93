#include "windows/conf_clock.h"

namespace pel {

conf_clock_t conf_clock_t::system(const pel_conf_t& settings) {
    conf_clock_t c;
    const pel_conf_t* read = &settings;
    c.conf = [read]() -> const pel_conf_t& { return *read; };
    // A plain function (the unary plus), not an empty function object: the
    // function copies the storage of what it holds whole, and an empty
    // object leaves all of it unwritten.
    c.now = +[] { return time(nullptr); };
    return c;
}

} // namespace pel
