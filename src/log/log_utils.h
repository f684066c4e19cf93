#pragma once
// Level and facility names, the line prefix and thread display names.
#include <ctime>
#include <string>

namespace kavex {
namespace log {

// Bits of a line prefix.
typedef unsigned p_opt_t;
enum : p_opt_t { opt_time = 1, opt_pid = 2, opt_euid = 4, opt_level = 8 };

// Name of a priority 0..7 ("EMERG" for 0).
std::string get_level_name(int priority);

// Priority of a configured level name ("error", "quiet", "warning", "alert",
// "info", "verbose", "debug"); throws std::runtime_error for any other name.
int get_level(const std::string& name);

// Syslog facility code of a name; an unknown name is reported on standard
// error and gives the daemon facility (24).
int get_facility(const std::string& name);
// Whether get_facility knows the name.
bool is_facility(const std::string& name);

// strftime of t in local time.
std::string get_format_local_time(const std::string& format, time_t t);

// Display name of the calling thread in every line it logs.
void set_pthread_id_name(const std::string& name);

// The prefix of one line: time, [pid], (euid), {thread} and the padded level name.
std::string get_info(p_opt_t options, int priority);

// One line of a sink, without its end: the prefix, ": " and the text, whatever
// the text begins with. Programs that read the log find the level of every
// line in the same column.
std::string get_line(p_opt_t options, int priority, const std::string& text);

} // namespace log
} // namespace kavex
