#pragma once
// The program's signals to the on-access monitor, told in the journal when
// they could not be sent: a monitor that was not stopped, or not told to read
// its settings again, goes on as before, and nothing else would say so.
namespace pel {

class warlin_api_t;

// Stops the monitor (Disable, or a monitor that no longer answers before
// it is started again). Whether the signal was sent; when it was not, the
// journal says why, also that no monitor holds the pid file unless
// `quiet_when_not_running`.
bool stop_monitor(const warlin_api_t& api, bool quiet_when_not_running);

// Makes the monitor read its settings again (every store of them). A
// monitor that is not running reads them when it starts: nothing is said.
void reload_monitor(const warlin_api_t& api);

} // namespace pel
