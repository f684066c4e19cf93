#pragma once
// Sizes, ages and look-ups over a working list of the quarantine, as the
// Quarantine page reads it for each operation.
#include <cstdint>
#include <ctime>
#include <string>

#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "base/fs_info.h"
#include "quarantine/quarantine.h"

namespace pel {

typedef quarantine_t::file_list_t qu_file_list_t;

// The sum of the entries' byte counts.
double get_qu_size(const qu_file_list_t& list);
// The size of the list as a percentage of the space available on the file
// system of the quarantine: 0 for an empty list or one of no bytes, and 0
// as well when that space cannot be known, so that an unknown disk never
// counts as a full one. A full disk gives infinity.
double qu_percent(const qu_file_list_t& list);
// qu_percent is greater than the limit.
bool quarantine_size_exceeded(const qu_file_list_t& list, int limit);

// Days between two moments, each day numbered in local time as year x 365 +
// day of the year (one off across the end of a leap year); none when either
// cannot be read as a date of the calendar (beyond what the local time can
// say, far ahead or far back).
boost::optional<int64_t> qu_age_in_days(time_t then, time_t now);
// What an entry's age in the store counts from: its time, or its arrival
// where that came later (a copy that waited elsewhere before the store
// could take it). Never earlier than its time: information of an older
// version, without an arrival, keeps the age it always had. None when the
// information could not be read whole, or holds a time or an arrival that
// is no date of the calendar: information files are written by other
// programs too, and such an entry has no age, so that it is never taken
// for an old one.
boost::optional<time_t> qu_kept_since(const qu_file_t::qu_file_status_t& status);
// A backup ("temp") kept for more than `timeout` days at `now`, by the dates
// of information read whole (see qu_kept_since): the clean-up removes it.
bool qu_old_backup(const qu_file_t::qu_file_status_t& status, int timeout, time_t now);
// The date the list shows for an entry: its time, as "%Y/%m/%d %H:%M:%S "
// in local time, also where something after it could not be read; "unknown
// date" where the information gives no date the calendar reads.
std::string qu_date_text(const qu_file_t::qu_file_status_t& status);

// The entry whose name in the store is `name`.
struct qu_file_list_find_by_basename {
    explicit qu_file_list_find_by_basename(const std::string& name) : name(name) {}
    bool operator()(const boost::shared_ptr<qu_file_t>& file) const;
    std::string name;
};

// The entry was deleted from the store.
struct qu_file_removed {
    bool operator()(const boost::shared_ptr<qu_file_t>& file) const { return file->current_path.empty(); }
};

// Sorts the list by the entries' times, older first, keeping the order of
// entries of one time; those of no age (see qu_kept_since) after every
// other, as they are not known to be old. Each entry's date is read once.
void qu_sort_by_date(qu_file_list_t& list);

// How the space of a file system is asked: pel_utils::fs_info, unless a
// test put something in its place.
boost::function<pel_utils::fs_info_t(const char*)>& qu_fs_info_source();

} // namespace pel
