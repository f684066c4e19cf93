#include "windows/update_schedules.h"

#include <libintl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include <boost/algorithm/string/trim.hpp>

#include "base/pel_process_bounded.h"
#include "base/read_capped.h"
#include "base/staged_wait.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "log/pel_log.h"

namespace pel {

namespace {

std::string updater_script() { return values::kavex_bin_dir() + "/scripts/kavex-pel/update-system-crontab.sh"; }

std::string scanner_script() { return values::kavex_bin_dir() + "/scripts/kavex-pel/update-crontab.sh"; }

std::string every(int n) { return "*/" + std::to_string(n); }

// FNV-1a: the same number for the same text on every build and machine.
std::uint32_t stable_hash(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// The first line of a small system file, or "" when it cannot be read.
std::string first_line(const std::string& path) {
    std::string text;
    try {
        if (!pel_utils::read_file_capped(path, 4096, text))
            return "";
    } catch (const std::exception&) {
        return "";
    }
    return boost::algorithm::trim_copy(text.substr(0, text.find('\n')));
}

// The argument vector's tail as one line, for the log.
std::string joined(const crontab_fields_t& fields) {
    std::string line;
    for (const std::string& f : fields)
        line += " " + f;
    return line;
}

// The longest a schedule script may take. It only rewrites a cron table,
// which takes a fraction of a second; the bound is there for a script that
// hangs, since the GTK thread waits for it (the schedule keeper tells its
// failure and puts its settings back before anything else goes on): the
// window then stops answering for the bound at most, not for good. Staged
// builds let tests shorten it.
unsigned int script_bound_ms() { return staged_wait_ms("KAVEX_TEST_SCHEDULE_BOUND_MS", 10 * 1000); }

// Runs a schedule script to its end, or to its bound; a non-zero status
// throws its error output (or the status), and a script stopped at its bound
// throws that, so that a schedule it did not install never passes for one
// in force.
void run_script(const std::string& path, const std::vector<std::string>& args, const std::string& script) {
    const bounded_run_t run = run_bounded(path, args, script_bound_ms());
    if (!run.failure.empty()) {
        const std::string error = script + " " + run.failure;
        PEL_LOG(LOG_WARNING, error);
        throw std::runtime_error(error);
    }
    const int status = run.status;
    if (status == 0)
        return;
    std::string error = boost::algorithm::trim_copy(run.err);
    if (error.empty())
        error = script + ": status " + std::to_string(status);
    PEL_LOG(LOG_WARNING, script << ": status " << status << ": " << error);
    throw std::runtime_error(error);
}

} // namespace

updater_slot_t updater_slot_of(const std::string& machine_id) {
    const std::uint32_t h = stable_hash(machine_id);
    return updater_slot_t{static_cast<int>(h % 60), 9 + static_cast<int>((h / 60) % 8),
                          1 + static_cast<int>((h / 480) % 28)};
}

updater_slot_t machine_updater_slot() {
    std::string id = first_line("/etc/machine-id");
    if (id.empty())
        id = first_line("/var/lib/dbus/machine-id");
    if (id.empty()) {
        char host[256] = {0};
        if (gethostname(host, sizeof host - 1) == 0)
            id = host;
    }
    return updater_slot_of(id);
}

period_in_units_t period_in_units(int minutes) {
    period_in_units_t p{minutes, 0};
    if (p.count > 59 && p.count % 60 == 0) {
        p.count /= 60;
        p.unit = 1;
        if (p.count > 23 && p.count % 24 == 0) {
            p.count /= 24;
            p.unit = 2;
            if (p.count > 6 && p.count % 7 == 0) {
                p.count /= 7;
                p.unit = 3;
            }
        }
    }
    return p;
}

std::string period_text(int minutes) {
    const char* const units[] = {"minutes", "hours", "days", "weeks"};
    const period_in_units_t p = period_in_units(minutes);
    return std::to_string(p.count) + " " + gettext(units[p.unit]);
}

std::string updater_period_refusal(int minutes) {
    return pel_utils::fill_text(
        gettext("The updater cannot run every %s: the system's schedule takes 1 to 59 minutes, 1 to 23 "
                "hours, 1 to 29 days, 1 to 4 weeks, or 30, 60, 90 and so on up to 360 days"),
        period_text(minutes));
}

crontab_fields_t updater_crontab_fields(std::pair<int, int> value, const updater_slot_t& slot) {
    const int mode = value.first;
    if (mode != 0 && mode != -1 && mode != 1)
        throw std::logic_error("(update_type == 0) || (update_type == -1) || (update_type == 1)");
    if (mode == -1)
        return {};
    if (mode == 0)
        return {"*/30", "*", "*", "*", "*"};
    // Once per period: every field under the one that counts it is fixed,
    // never "*", which would run the updater every minute of that period.
    const int n = value.second;
    const std::string minute = std::to_string(slot.minute), hour = std::to_string(slot.hour),
                      day = std::to_string(slot.day);
    if (int count = whole_periods(n, 1, 59))
        return {every(count), "*", "*", "*", "*"};
    if (int count = whole_periods(n, minutes_per_hour, 23))
        return {minute, every(count), "*", "*", "*"};
    if (int count = whole_periods(n, minutes_per_day, 29))
        return {minute, hour, every(count), "*", "*"};
    if (int count = whole_periods(n, minutes_per_month, 12))
        return {minute, hour, day, every(count), "*"};
    // Never an empty list: that would remove the schedule while the settings
    // say the updater runs.
    throw std::runtime_error(updater_period_refusal(n));
}

void update_crontab_updater(const crontab_fields_t& fields) {
    if (fields.empty())
        PEL_LOG(LOG_INFO, gettext("cleaning crontab for the updater"));
    const std::string script = updater_script();
    std::vector<std::string> args{script};
    args.insert(args.end(), fields.begin(), fields.end());
    PEL_LOG(LOG_INFO, script << joined(fields));
    run_script(script, args, script);
}

crontab_fields_t scanner_crontab_fields(bool auto_scan, const std::string& schedule) {
    if (!auto_scan)
        return {};
    int day = 0, hour = 0, minute = 0;
    parse_schedule(schedule, day, hour, minute);
    clamp_scan_time(hour, minute);
    return {std::to_string(minute), std::to_string(hour)};
}

void update_crontab_scanner(const crontab_fields_t& fields) {
    const std::string script = scanner_script();
    if (fields.empty())
        PEL_LOG(LOG_INFO, gettext("Cleaning up scanning jobs schedule"));
    // The line the script has always been described by in the log.
    PEL_LOG(LOG_INFO, "sh " << script << " " << joined(fields));
    std::vector<std::string> args{"sh", script};
    args.insert(args.end(), fields.begin(), fields.end());
    run_script("/bin/sh", args, script);
}

} // namespace pel
