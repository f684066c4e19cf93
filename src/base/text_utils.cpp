/*
 * Formats times, byte sizes, printf-style text, ints and booleans as strings, and parses booleans.
 * The translated unit names are fetched once, on the first size formatted.
 */
#include "base/text_utils.h"

#include <libintl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "log/log_utils.h"

namespace pel_utils {

std::string get_format_local_time(const std::string& format, time_t t) {
    // localtime_r and strftime share no buffer between threads.
    return kavex::log::get_format_local_time(format, t);
}

std::pair<double, std::string> file_size_str(int64_t bytes) {
    struct unit_t {
        int64_t factor;
        std::string name;
    };
    static const unit_t units[] = {
        {1073741824LL, gettext("GB")},
        {1048576LL, gettext("MB")},
        {1024LL, gettext("KB")},
        {1LL, gettext("bytes")},
    };
    // This is the unit for counts of 1 or less, zero and negatives included, where no factor is
    // strictly smaller.
    const unit_t* unit = &units[3];
    for (const unit_t& u : units) {
        if (u.factor < bytes) {
            unit = &u;
            break;
        }
    }
    const double value = static_cast<double>(bytes) / static_cast<double>(unit->factor);
    // For 1500 bytes, KB is chosen and 1500/1024 = 1.46 is cut to 1.4. For exactly 1024 bytes the
    // unit stays bytes, giving 1024.
    return std::make_pair(std::trunc(value * 10.0) / 10.0, unit->name);
}

std::string format(const char* fmt, ...) {
    char buf[1024] = {};
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

template <>
std::string to_str<int>(const int& value) {
    return std::to_string(value);
}

template <>
std::string to_str<bool>(const bool& value) {
    return value ? "1" : "0";
}

std::string fill_text(const std::string& message, const std::string& text) {
    std::string out = message;
    // Only the first "%s" is replaced: "a %s b" with "x" gives "a x b".
    const std::string::size_type at = out.find("%s");
    if (at == std::string::npos)
        return out + text;
    return out.replace(at, 2, text);
}

bool to_bool(const std::string& text) {
    std::istringstream in(text);
    bool value = false;
    in >> value;
    // Without boolalpha the stream accepts only 0 or 1; any other text or number sets fail, which
    // gives false.
    return !in.fail() && value;
}

} // namespace pel_utils
