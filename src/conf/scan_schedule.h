#pragma once
// The time of the scheduled scan, the main settings' `Schedule`: the day, the
// hour and the minute, written "%d %d %d". One reading of it for the
// Settings window, the scan's schedule script and the agent's values, so
// that what the agent brings is judged as the window would judge it.
#include <string>

#include "conf/conf_opt_value.h"

namespace pel {

// The days the Settings window offers.
constexpr int first_schedule_day = 0;
constexpr int last_schedule_day = 31;

// Reads "%d %d %d" (day, hour, minute), optionally inside double quotes; a
// field that is missing or unreadable is 0. No range limits.
void parse_schedule(const std::string& schedule, int& day, int& hour, int& minute);

// The time of a scheduled scan as the window shows and stores it: an hour
// outside 0 to 23 or a minute outside 0 to 59 is 0.
void clamp_scan_time(int& hour, int& minute);

// The value as the window stores it, the hour and the minute clamped.
std::string schedule_text(int day, int hour, int minute);

// Whether the window could have stored the value: one item that is the
// window's own text of the time it reads as, with a day the window offers.
// "1 25 99" (which the window shows as 0:00) and "abc" (read as 0 0 0) are
// not.
bool window_schedule(const conf_opt_value_t& value);

} // namespace pel
