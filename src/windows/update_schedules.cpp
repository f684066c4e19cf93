#include "windows/update_schedules.h"

#include <libintl.h>
#include <syslog.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include <boost/algorithm/string/trim.hpp>

#include "base/pel_process_sync.h"
#include "base/values.h"
#include "log/pel_log.h"
#include "journal/journal.h"

namespace pel {

namespace {

std::string updater_script() { return values::kavex_bin_dir() + "/scripts/kavex-pel/update-system-crontab.sh"; }

std::string scanner_script() { return values::kavex_bin_dir() + "/scripts/kavex-pel/update-crontab.sh"; }

std::string every(int n) { return "*/" + std::to_string(n); }

std::string format(const char* translated, const std::string& value) {
    std::string text = translated;
    const std::string::size_type at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

} // namespace

std::vector<std::string> updater_crontab_args(std::pair<int, int> value) {
    const int mode = value.first;
    if (mode != 0 && mode != -1 && mode != 1)
        throw std::logic_error("(update_type == 0) || (update_type == -1) || (update_type == 1)");
    std::vector<std::string> args{updater_script()};
    if (mode == 0) {
        args.insert(args.end(), {"*/30", "*", "*", "*", "*"});
    } else if (mode == 1) {
        const int n = value.second;
        if (n <= 59)
            args.insert(args.end(), {every(n), "*", "*", "*", "*"});
        else if (n <= 1439)
            args.insert(args.end(), {"*", every(n / 60), "*", "*", "*"});
        else if (n <= 43199)
            args.insert(args.end(), {"*", "*", every(n / 1440), "*", "*"});
        else if (n <= 518399)
            args.insert(args.end(), {"*", "*", "*", every(n / 43200), "*"});
    }
    return args;
}

void update_crontab_updater(std::pair<int, int> value) {
    const std::vector<std::string> args = updater_crontab_args(value);
    if (args.size() == 1)
        PEL_LOG(LOG_INFO, gettext("cleaning crontab for the updater"));
    pel_process_sync_t script(args[0], args);
    script.start();
    const int status = script.get_status();
    if (status == 0)
        return;
    // A schedule the script did not install must not be remembered as stored.
    std::string error = boost::algorithm::trim_copy(script.get_stderr());
    if (error.empty())
        error = args[0] + ": status " + std::to_string(status);
    throw std::runtime_error(error);
}

bool store_crontab_updater(std::pair<int, int> value) {
    try {
        update_crontab_updater(value);
        return true;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
        journal()->mess(notify::errors, "Pelmora", format(gettext("Cannot store updater settings - %s"), e.what()));
        return false;
    }
}

bool add_default_crontab_updater() { return store_crontab_updater(std::make_pair(0, 0)); }

bool add_default_crontab_updater_at_start(bool first_start) {
    if (!first_start)
        return false;
    add_default_crontab_updater();
    return true;
}

void update_crontab_scanner(bool auto_scan, const std::string& schedule) {
    const std::string script = scanner_script();
    std::vector<std::string> args{"sh", script};
    if (auto_scan) {
        int day = 0, hour = 0, minute = 0;
        parse_schedule(schedule, day, hour, minute);
        args.push_back(std::to_string(minute));
        args.push_back(std::to_string(hour));
    } else {
        PEL_LOG(LOG_INFO, gettext("Cleaning up scanning jobs schedule"));
    }
    // The line the script has always been described by in the log.
    PEL_LOG(LOG_INFO, "sh " << script << " " << (auto_scan ? " " + args[2] + " " + args[3] : std::string()));
    pel_process_sync_t run("/bin/sh", args);
    run.start();
    const int status = run.get_status();
    if (status == 0)
        return;
    // A scan the script did not schedule must not pass for one in force.
    std::string error = boost::algorithm::trim_copy(run.get_stderr());
    if (error.empty())
        error = script + ": status " + std::to_string(status);
    PEL_LOG(LOG_WARNING, script << ": status " << status << ": " << error);
    throw std::runtime_error(error);
}

void parse_schedule(const std::string& schedule, int& day, int& hour, int& minute) {
    std::string text = schedule;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    day = hour = minute = 0;
    std::istringstream in(text);
    int* fields[] = {&day, &hour, &minute};
    for (int* field : fields) {
        int v = 0;
        if (!(in >> v))
            break;
        *field = v;
    }
}

} // namespace pel
