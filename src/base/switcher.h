#pragma once
// Guards a GTK handler whose own widget changes emit its signal again: the
// nested emission finds the flag set and does nothing.
#include <stdexcept>

#include "base/active.h"

namespace pel {

class switcher_except_t : public std::logic_error {
public:
    switcher_except_t() : std::logic_error("dependency active! (allways catch this exception)") {}
};

class switcher_t {
public:
    // Throws switcher_except_t when dependency is set, else sets own.
    switcher_t(active_t& own, active_t& dependency);
    // Clears own.
    ~switcher_t();

    switcher_t(const switcher_t&) = delete;
    switcher_t& operator=(const switcher_t&) = delete;

private:
    active_t& own_;
    active_t& dependency_;
};

} // namespace pel
