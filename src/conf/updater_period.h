#pragma once
// The updater's schedule, the main settings' `UpdateType` and `UpdateTimeout`:
// automatic (0), every `UpdateTimeout` minutes (1) or never (-1). One
// judgement of it for the Settings window, the schedule's script and the
// agent's values.

namespace pel {

constexpr int minutes_per_hour = 60;
constexpr int minutes_per_day = 24 * minutes_per_hour;
// The month of the updater's schedule, as the window counts it in days.
constexpr int minutes_per_month = 30 * minutes_per_day;

// `minutes` in whole units of `per` minutes, from 1 to `most`; 0 otherwise.
int whole_periods(int minutes, int per, int most);

// Whether the cron fields can run the updater once every `minutes`: 1 to 59
// minutes, 1 to 23 whole hours, 1 to 29 whole days, or 1 to 12 whole months
// of 30 days.
bool updater_period_fits(int minutes);

// Whether the window could have stored the pair: automatic or never with
// any period (which is not used then), every `minutes` with one that fits.
bool window_updater_schedule(int mode, int minutes);

} // namespace pel
