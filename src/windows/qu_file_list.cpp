#include "windows/qu_file_list.h"

#include <syslog.h>

#include <algorithm>
#include <limits>

#include "base/path_utils.h"
#include "log/pel_log.h"

namespace pel {

namespace {

int day_number(time_t t) {
    struct tm local;
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_year * 365 + local.tm_yday;
}

} // namespace

double get_qu_size(const qu_file_list_t& list) {
    double size = 0;
    for (const auto& file : list)
        size += static_cast<double>(file->size());
    return size;
}

double qu_percent(const qu_file_list_t& list) {
    if (list.empty())
        return 0;
    const double size = get_qu_size(list);
    PEL_LOG(LOG_DEBUG, "quarantine size = " << size);
    if (size == 0)
        return 0;
    // The folder of the entry rather than the entry itself: the clean-up
    // asks after deleting entries, and the folder is on the same file
    // system.
    const std::string folder = pel_utils::dir_name(list.front()->status.quarantine_name);
    const pel_utils::fs_info_t info = qu_fs_info_source()(folder.c_str());
    // statfs failed: the space is unknown, not nil.
    if (info.total == 0) {
        PEL_LOG(LOG_DEBUG, "available size unknown");
        return 0;
    }
    const double available = static_cast<double>(info.available);
    PEL_LOG(LOG_DEBUG, "available size = " << available);
    const double percent = available > 0 ? size / available * 100 : std::numeric_limits<double>::infinity();
    PEL_LOG(LOG_DEBUG, "quarantine percent = " << percent);
    return percent;
}

bool quarantine_size_exceeded(const qu_file_list_t& list, int limit) { return qu_percent(list) > limit; }

int qu_age_in_days(time_t then, time_t now) { return day_number(now) - day_number(then); }

time_t qu_kept_since(const qu_file_t& file) {
    return static_cast<time_t>(std::max(file.status.time, file.status.arrival));
}

bool qu_file_list_find_by_basename::operator()(const boost::shared_ptr<qu_file_t>& file) const {
    return pel_utils::base_name(file->status.quarantine_name) == name;
}

boost::function<pel_utils::fs_info_t(const char*)>& qu_fs_info_source() {
    static boost::function<pel_utils::fs_info_t(const char*)> source = &pel_utils::fs_info;
    return source;
}

} // namespace pel
