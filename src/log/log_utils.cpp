/*
 * Supplies the lookups and prefix formatting that the sinks share. Level and facility names are
 * trimmed and lower-cased, then matched against a fixed mapping or table. Each line prefix is
 * assembled from the option bits. Thread display names live in a mutex-guarded map keyed by
 * pthread_t: set_pthread_id_name fills it, and get_info reads the calling thread's entry, falling
 * back to the numeric thread id.
 */
#include "log/log_utils.h"

#include <libintl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

namespace kavex {
namespace log {

namespace {

struct level_row_t {
    const char* name;
    int priority;
};

// Searched in this order, which decides the name of priority 0.
const level_row_t level_table[] = {
    {"ALERT", 1}, {"CRIT", 2},   {"DEBUG", 7}, {"EMERG", 0},   {"ERROR", 3},
    {"INFO", 6},  {"NOTICE", 5}, {"PANIC", 0}, {"WARNING", 4},
};

struct facility_row_t {
    const char* name;
    int code;
};

// Codes are the syslog facility numbers already shifted left by three, as openlog takes them; for
// example, daemon is 3 << 3 = 24.
const facility_row_t facility_table[] = {
    {"user", 8},     {"mail", 16},    {"daemon", 24},  {"auth", 32},    {"syslog", 40},
    {"lpr", 48},     {"news", 56},    {"uucp", 64},    {"cron", 72},    {"authpriv", 80},
    {"ftp", 88},     {"local0", 128}, {"local1", 136}, {"local2", 144}, {"local3", 152},
    {"local4", 160}, {"local5", 168}, {"local6", 176}, {"local7", 184},
};

std::mutex& names_mutex() {
    static std::mutex m;
    return m;
}

// Gains one entry for each thread that names itself, and this code never removes entries.
std::map<pthread_t, std::string>& names() {
    static std::map<pthread_t, std::string> m;
    return m;
}

// Created at load time so that the first lines of concurrent threads do not
// race on the construction of the statics above.
const bool names_ready = (names_mutex(), names(), true);

// Trims, then lower-cases, so " Daemon " matches "daemon".
std::string normalised(const std::string& name) {
    return boost::algorithm::to_lower_copy(boost::algorithm::trim_copy(name));
}

const facility_row_t* facility_row(const std::string& name) {
    const std::string n = normalised(name);
    for (const facility_row_t& row : facility_table)
        if (n == row.name)
            return &row;
    return nullptr;
}

} // namespace

// Linear search. A priority outside the table gives an empty name, which get_info then pads to
// seven spaces.
std::string get_level_name(int priority) {
    for (const level_row_t& row : level_table)
        if (row.priority == priority)
            return row.name;
    return std::string();
}

// Several names map onto four priorities. "alert" gives 4, the warning priority, not ALERT's 1,
// and a name outside this list, such as "notice", throws.
int get_level(const std::string& name) {
    const std::string n = normalised(name);
    if (n == "error" || n == "quiet")
        return 3;
    if (n == "warning" || n == "alert")
        return 4;
    if (n == "info" || n == "verbose")
        return 6;
    if (n == "debug")
        return 7;
    // The message shows the name as the caller gave it, not its normalised form.
    throw std::runtime_error(std::string(gettext("unknown log level:")) + name);
}

int get_facility(const std::string& name) {
    if (const facility_row_t* row = facility_row(name))
        return row->code;
    std::cerr << gettext("unknown syslog facility:") << name << std::endl;
    // 24 is the daemon code from the table.
    return 24;
}

bool is_facility(const std::string& name) { return facility_row(name) != nullptr; }

std::string get_format_local_time(const std::string& format, time_t t) {
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    localtime_r(&t, &tm);
    char buf[1024];
    std::memset(buf, 0, sizeof buf);
    // The buffer is zero-filled and strftime gets one byte less than its size, so the returned
    // text always ends inside the buffer.
    strftime(buf, sizeof buf - 1, format.c_str(), &tm);
    return buf;
}

void set_pthread_id_name(const std::string& name) {
    (void)names_ready;
    std::lock_guard<std::mutex> lock(names_mutex());
    names()[pthread_self()] = name;
}

std::string get_info(p_opt_t options, int priority) {
    const std::string level = get_level_name(priority);
    std::ostringstream s;
    if (options & opt_time)
        s << get_format_local_time("%Y/%m/%d %H:%M:%S ", time(nullptr));
    if (options & opt_pid)
        s << '[' << getpid() << ']';
    if (options & opt_euid)
        s << '(' << geteuid() << ')';
    // The thread part is written whatever the options are, so even zero options give "{name} ".
    s << '{';
    {
        std::lock_guard<std::mutex> lock(names_mutex());
        auto it = names().find(pthread_self());
        if (it != names().end())
            s << it->second;
        else
            s << static_cast<unsigned long>(pthread_self());
    }
    s << "} ";
    // Padding to seven characters, the length of "WARNING", puts the ": " that follows in one
    // column; for example, "INFO" gets three spaces.
    if (options & opt_level) {
        s << level;
        for (size_t i = level.size(); i < 7; ++i)
            s << ' ';
    }
    return s.str();
}

std::string get_line(p_opt_t options, int priority, const std::string& text) {
    return get_info(options, priority) + ": " + text;
}

} // namespace log
} // namespace kavex
