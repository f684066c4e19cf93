#pragma once
// The updater's and the scheduled scan's entries in the cron tables, written
// by the suite's two schedule scripts. All of these run on the GTK thread and
// wait for the script.
#include <string>
#include <utility>
#include <vector>

namespace pel {

// The argument vector of the updater's schedule script for (mode, minutes):
// the script path, then five cron fields, or nothing more when the updater
// must not run. Mode is 0 (every 30 minutes), 1 (every `minutes`) or -1.
std::vector<std::string> updater_crontab_args(std::pair<int, int> value);

// Runs the updater's schedule script. Throws when it cannot be started or
// ends with a non-zero status (the text holds its error output).
void update_crontab_updater(std::pair<int, int> value);

// update_crontab_updater with its failures logged and journalled; false then.
bool store_crontab_updater(std::pair<int, int> value);

// The automatic schedule.
bool add_default_crontab_updater();

// Start-up's rule: the automatic schedule is installed only at the first
// start of the program for the user. Returns whether it was installed.
bool add_default_crontab_updater_at_start(bool first_start);

// Installs the scheduled scan at the minute and hour of `schedule`, or removes
// it when auto_scan is off. Throws when the script cannot be started or ends
// with a non-zero status (the text holds its error output); that is logged.
void update_crontab_scanner(bool auto_scan, const std::string& schedule);

// Reads "%d %d %d" (day, hour, minute), optionally inside double quotes; a
// field that is missing or unreadable is 0. No range limits.
void parse_schedule(const std::string& schedule, int& day, int& hour, int& minute);

} // namespace pel
