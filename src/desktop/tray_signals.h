#pragma once
// The two gestures a tray icon reports: activation (a left click) and a menu
// request with the mouse button and the event time.
#include <boost/signals2/signal.hpp>

namespace pel {

typedef boost::signals2::signal<void()> tray_activate_signal_t;
typedef boost::signals2::signal<void(unsigned int, unsigned int)> tray_popup_signal_t;

} // namespace pel
