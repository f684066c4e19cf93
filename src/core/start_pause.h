#pragma once
// The moment start-up gives the on-access monitor and the scanning daemon to
// come up before they are asked for their state: two seconds.
namespace pel {

// Sleeps for the pause. A staged build (tests, demo runs; see
// KAVEX_STAGING_ROOT) lets the environment variable KAVEX_TEST_START_PAUSE_MS
// shorten it to that many milliseconds, 0 to 2000; an installed program
// always sleeps the two seconds.
void start_pause();

// The pause in milliseconds, as start_pause sleeps it.
unsigned int start_pause_ms();

} // namespace pel
