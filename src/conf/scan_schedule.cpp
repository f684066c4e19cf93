/*
 * Reads and writes the scan's "day hour minute" text and judges a stored value by a round trip.
 * window_schedule parses the trimmed item, rebuilds it through schedule_text, and accepts it only
 * if the day is in range and both texts match.
 */
#include "conf/scan_schedule.h"

#include <sstream>

#include "base/text_utils.h"

namespace pel {

void parse_schedule(const std::string& schedule, int& day, int& hour, int& minute) {
    std::string text = schedule;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    day = hour = minute = 0;
    std::istringstream in(text);
    int* fields[] = {&day, &hour, &minute};
    for (int* field : fields) {
        int v = 0;
        // Reading stops at the first field that fails, so "5 x 7" gives day 5, hour 0 and minute
        // 0.
        if (!(in >> v))
            break;
        *field = v;
    }
}

void clamp_scan_time(int& hour, int& minute) {
    if (hour < 0 || hour > 23)
        hour = 0;
    if (minute < 0 || minute > 59)
        minute = 0;
}

std::string schedule_text(int day, int hour, int minute) {
    clamp_scan_time(hour, minute);
    return pel_utils::format("%d %d %d", day, hour, minute);
}

bool window_schedule(const conf_opt_value_t& value) {
    const conf_opt_value_t::items_t& items = value.get_vector();
    if (items.size() != 1)
        return false;
    // Stored, the item loses the blanks around it.
    const std::string text = conf_opt_value_t::trim(items.front(), conf_opt_value_t::blanks);
    int day = 0, hour = 0, minute = 0;
    parse_schedule(text, day, hour, minute);
    // The comparison also refuses "01 2 3" and a quoted value, because the rebuilt text is "1 2 3"
    // and has no quotes.
    return day >= first_schedule_day && day <= last_schedule_day && schedule_text(day, hour, minute) == text;
}

} // namespace pel
