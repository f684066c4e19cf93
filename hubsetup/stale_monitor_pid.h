#pragma once

namespace hubsetup {

// The monitor keeps its pid file locked while it runs; an unlocked one is
// left over and would stop the agent from starting it, so it is removed.
// The pid file is the one the monitor's packaged settings name (PidFile);
// when they cannot be read or name none, nothing is removed.
void remove_stale_monitor_pid();

} // namespace hubsetup
