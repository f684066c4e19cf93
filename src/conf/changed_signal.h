#pragma once
// The signal a settings object emits after every store. Copying settings
// copies their values, never who listens to them: a copy starts with no
// slot, and an assignment keeps the slots the object had.
#include <boost/signals2/signal.hpp>

namespace pel {

class changed_signal_t : public boost::signals2::signal<void()> {
public:
    changed_signal_t() = default;
    changed_signal_t(const changed_signal_t&) : boost::signals2::signal<void()>() {}
    changed_signal_t& operator=(const changed_signal_t&) { return *this; }
};

} // namespace pel
