/*
 * Accepts an updater period only as a whole count of minutes, hours, days or 30-day months within
 * that unit's limit.
 */
#include "conf/updater_period.h"

namespace pel {

int whole_periods(int minutes, int per, int most) {
    if (minutes % per != 0)
        return 0;
    const int n = minutes / per;
    return n >= 1 && n <= most ? n : 0;
}

bool updater_period_fits(int minutes) {
    // For example, 1500 minutes is 25 hours and not whole days, so it fails every unit.
    return whole_periods(minutes, 1, 59) || whole_periods(minutes, minutes_per_hour, 23) ||
           whole_periods(minutes, minutes_per_day, 29) || whole_periods(minutes, minutes_per_month, 12);
}

bool window_updater_schedule(int mode, int minutes) {
    if (mode == 0 || mode == -1)
        return true;
    return mode == 1 && updater_period_fits(minutes);
}

} // namespace pel
