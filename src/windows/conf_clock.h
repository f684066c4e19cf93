#pragma once
// The main settings and the clock as the sound player and the journal pop-up
// read them at every request. The program gives its own settings with the
// system clock; a test gives its own of both.
#include <ctime>

#include <boost/function.hpp>

namespace pel {

class pel_conf_t;

struct conf_clock_t {
    boost::function<const pel_conf_t&()> conf;
    boost::function<time_t()> now;

    // `settings`, read as they are at each request, and time(NULL); the
    // settings must outlive every user of the result.
    static conf_clock_t system(const pel_conf_t& settings);
};

} // namespace pel
