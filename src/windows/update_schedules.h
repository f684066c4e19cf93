#pragma once
// The updater's and the scheduled scan's entries in the cron tables, written
// by the suite's two schedule scripts. All of these run on the GTK thread and
// wait for the script, 10 seconds at most: past that it is stopped and fails.
// Who calls the scripts, and when, is the schedule keeper's to decide
// (schedule_keeper.h).
#include <string>
#include <utility>
#include <vector>

#include "conf/scan_schedule.h"
#include "conf/updater_period.h"

namespace pel {

// The cron fields one schedule script is given: five for the updater, a
// minute and an hour for the scan, none to remove the entry.
typedef std::vector<std::string> crontab_fields_t;

// The fixed times at which this machine's updater runs when its period is
// hours, days or months: a minute, an hour of the working day (9 to 16,
// when a workstation is most likely on: cron does not make up a run missed
// while the machine was off) and a day of the month (1 to 28, which every
// month has). Taken from the machine's identity, so that the workstations
// of one central server do not all fetch at the same minute, while one
// machine keeps its times through restarts and Applies.
struct updater_slot_t {
    int minute;
    int hour;
    int day;
};
updater_slot_t updater_slot_of(const std::string& machine_id);
// From /etc/machine-id (or D-Bus's copy of it, or the host name).
updater_slot_t machine_updater_slot();

// A period of `minutes` as the window shows it: the largest unit that holds
// it exactly (0 minutes, 1 hours, 2 days, 3 weeks) and the count of it.
struct period_in_units_t {
    int count;
    int unit;
};
period_in_units_t period_in_units(int minutes);
// "52 weeks", in the window's translated unit names.
std::string period_text(int minutes);

// Why a period that does not fit is refused, for the person who chose it.
std::string updater_period_refusal(int minutes);

// The fields of the updater's schedule for (mode, minutes): mode 0 every 30
// minutes, 1 every `minutes` (at the slot's fixed times for hours, days and
// months), -1 none (the entry is removed). Throws std::runtime_error with
// updater_period_refusal for a period that does not fit, std::logic_error
// for any other mode.
crontab_fields_t updater_crontab_fields(std::pair<int, int> value, const updater_slot_t& slot);

// Runs the updater's schedule script with `fields`. Throws when it cannot be
// started, ends with a non-zero status (the text holds its error output) or
// passes its bound.
void update_crontab_updater(const crontab_fields_t& fields);

// The fields of the scan's schedule: the minute and the hour of `schedule`
// as the window shows them (clamp_scan_time) when auto_scan is on, none
// otherwise.
crontab_fields_t scanner_crontab_fields(bool auto_scan, const std::string& schedule);

// Runs the scan's schedule script with `fields`. Throws when it cannot be
// started, ends with a non-zero status (the text holds its error output) or
// passes its bound; that is logged.
void update_crontab_scanner(const crontab_fields_t& fields);

} // namespace pel
