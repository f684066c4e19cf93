#pragma once
// The main settings and the clock as the sound player and the journal pop-up
// read them at every request: the application's own by default. A caller
// without the application object (a test, a tool) gives its own.
#include <ctime>

#include <boost/function.hpp>

namespace pel {

class pel_conf_t;

struct conf_clock_t {
    boost::function<const pel_conf_t&()> conf;
    boost::function<time_t()> now;

    // pel_main()->conf() and time(NULL).
    static conf_clock_t application();
};

} // namespace pel
