#include "windows/qu_file_list.h"

#include <libintl.h>
#include <syslog.h>

#include <algorithm>
#include <limits>

#include "base/path_utils.h"
#include "base/text_utils.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// None where the local time cannot say the moment, or its year cannot be
// written (it is counted from 1900 in an int). Counted in 64 bits: a year
// near the largest an int holds makes 365 times it larger than an int.
boost::optional<int64_t> day_number(time_t t) {
    struct tm local;
    if (!localtime_r(&t, &local) || local.tm_year > std::numeric_limits<int>::max() - 1900)
        return boost::none;
    return static_cast<int64_t>(local.tm_year) * 365 + local.tm_yday;
}

bool is_date(int64_t t) { return static_cast<int64_t>(static_cast<time_t>(t)) == t && day_number(t); }

// The entry's information gives it a date the calendar reads: its time, and
// its arrival where one is written.
bool dated(const qu_file_t::qu_file_status_t& status) {
    // An arrival of 0 is none written: the time alone counts.
    return !status.date_unknown && is_date(status.time) && (status.arrival == 0 || is_date(status.arrival));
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

boost::optional<int64_t> qu_age_in_days(time_t then, time_t now) {
    const boost::optional<int64_t> from = day_number(then), to = day_number(now);
    if (!from || !to)
        return boost::none;
    return *to - *from;
}

boost::optional<time_t> qu_kept_since(const qu_file_t::qu_file_status_t& status) {
    if (!dated(status) || status.read_in_part)
        return boost::none;
    return static_cast<time_t>(status.arrival != 0 ? std::max(status.time, status.arrival) : status.time);
}

bool qu_old_backup(const qu_file_t::qu_file_status_t& status, int timeout, time_t now) {
    if (status.state != "temp")
        return false;
    const boost::optional<time_t> since = qu_kept_since(status);
    const boost::optional<int64_t> age = since ? qu_age_in_days(*since, now) : boost::none;
    return age && *age > timeout;
}

std::string qu_date_text(const qu_file_t::qu_file_status_t& status) {
    if (!dated(status))
        return gettext("unknown date");
    return pel_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", static_cast<time_t>(status.time));
}

void qu_sort_by_date(qu_file_list_t& list) {
    const auto undated = std::stable_partition(list.begin(), list.end(), [](const boost::shared_ptr<qu_file_t>& file) {
        return static_cast<bool>(qu_kept_since(file->status));
    });
    const auto older = [](const boost::shared_ptr<qu_file_t>& a, const boost::shared_ptr<qu_file_t>& b) {
        return a->status.time < b->status.time;
    };
    std::stable_sort(list.begin(), undated, older);
    std::stable_sort(undated, list.end(), older);
}

bool qu_file_list_find_by_basename::operator()(const boost::shared_ptr<qu_file_t>& file) const {
    // Compared in place, without a copy of the name: an act on thousands of
    // entries looks each up among thousands. The forms a stored file's path
    // never has are read as basename reads them.
    const std::string& path = file->status.quarantine_name;
    if (path.size() <= name.size() || path.back() == '/' || name.find('/') != std::string::npos)
        return pel_utils::base_name(path) == name;
    const std::string::size_type start = path.size() - name.size();
    return path[start - 1] == '/' && path.compare(start, std::string::npos, name) == 0;
}

boost::function<pel_utils::fs_info_t(const char*)>& qu_fs_info_source() {
    static boost::function<pel_utils::fs_info_t(const char*)> source = &pel_utils::fs_info;
    return source;
}

} // namespace pel
