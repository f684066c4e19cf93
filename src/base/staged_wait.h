#pragma once
// Waits of the program that its program-level tests may shorten: start-up's
// pause for the monitor and the daemon, a second start's wait for a starting
// instance, the bounds of the daemon's start, of the agent configuration
// script's runs and of the schedule scripts.
namespace pel {

// full_ms, or the whole number of milliseconds, 0 to full_ms, that the
// environment variable `variable` holds. Only a staged build (tests, demo
// runs; see KAVEX_STAGING_ROOT) reads the variable, so nothing in a user's
// environment changes how an installed program waits; and a wait can be
// shortened, never made longer.
unsigned int staged_wait_ms(const char* variable, unsigned int full_ms);

} // namespace pel
