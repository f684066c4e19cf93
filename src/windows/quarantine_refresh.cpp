// The Quarantine page's refresh, and the clean-up that comes first: old
// backups go without a question, each told in the journal; while the
// quarantine takes more than its share of the free space, the oldest
// entries are offered one by one.
#include <libintl.h>
#include <syslog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>

#include <boost/format.hpp>

#include "base/display_name.h"
#include "base/path_utils.h"
#include "log/pel_log.h"
#include "threats/report_helpers.h"
#include "journal/journal.h"
#include "windows/qu_file_list.h"
#include "windows/qu_seen_entries.h"
#include "windows/quarantine_questions.h"
#include "windows/quarantine_window_impl.h"

namespace pel {

namespace {

// The used share of the limit as the bar shows it: whole percent, at most
// 100 (a full disk gives an infinite share), never below 0.
unsigned long used_share(double percent, int limit) {
    if (limit == 0)
        return 0;
    const double share = percent / limit * 100;
    PEL_LOG(LOG_DEBUG, boost::format("qu_percent/size * 100 = percent: %f/%f * 100 = %f") % percent %
                           static_cast<double>(limit) % share);
    if (!(share > 0))
        return 0;
    return share >= 100 ? 100 : static_cast<unsigned long>(share);
}

// Told of each old backup the clean-up deletes: a copy of the person's file
// goes, and the journal is where they look for it.
std::string old_backup_removed(const qu_file_t& file, int days) {
    const std::string name = pel_utils::display_path(pel_utils::base_name(file.status.quarantine_name));
    if (file.status.original_name.empty())
        return boost::str(boost::format(gettext("%s removed: a backup kept in the Quarantine for more than %d days")) %
                          name % days);
    return boost::str(
        boost::format(gettext("%s removed: the backup of %s, kept in the Quarantine for more than %d days")) % name %
        pel_utils::display_path(file.status.original_name) % days);
}

// Told once for each backup whose information holds no date of the
// calendar: it is kept, and the person decides.
std::string undated_backup_kept(const qu_file_t& file) {
    const std::string name = pel_utils::display_path(pel_utils::base_name(file.status.quarantine_name));
    if (file.status.original_name.empty())
        return boost::str(boost::format(gettext("%s, a backup, has a date that cannot be read: it is kept in the "
                                                "Quarantine until you remove it")) %
                          name);
    return boost::str(boost::format(gettext("%s, the backup of %s, has a date that cannot be read: it is kept in the "
                                            "Quarantine until you remove it")) %
                      name % pel_utils::display_path(file.status.original_name));
}

std::string size_question(int limit) {
    return boost::str(boost::format(gettext("Quarantine size more than %d percent of available disk space")) % limit) +
           "\n" + gettext("Do you want to delete file?");
}

} // namespace

void quarantine_window_t::impl::refresh() {
    const busy_t busy(*this);
    const auto start = std::chrono::steady_clock::now();
    PEL_LOG(LOG_INFO, "refresh Quarantine");
    stale_ = false;
    // Before the list is read: whatever comes after is listed by the next
    // refresh.
    if (watch_)
        watch_->listed();
    // Read once for the clean-up and the list alike: every information file
    // is parsed, the page's whole cost with many entries.
    file_list_t list = store().get_file_list();
    if (remove_obsoleted(list)) {
        // The person was asked meanwhile: what the list shows is the folder
        // as it is once they have answered.
        if (watch_)
            watch_->listed();
        list = store().get_file_list();
    }
    list.erase(std::remove_if(list.begin(), list.end(), qu_file_removed()), list.end());
    view_->show_entries(list);
    stats_->clear();
    for (const auto& file : list)
        stats_->add(parse_report(file->status.report));
    stats_->set_quarantine_size(get_qu_size(list));
    stats_->set_quarantine_size_percent(used_share(qu_percent(list), settings_.size()));
    stats_->update_view();
    // Arrivals wait twice as long as listing took: the person keeps the
    // window for most of the time however many there are.
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (watch_)
        watch_->set_delay(static_cast<unsigned>(std::min<long long>(std::max<long long>(200, 2 * took), 10000)));
}

void quarantine_window_t::impl::tell_undated(const qu_file_t& file) {
    // Once for the entry as its information stands: the same name with
    // other dates is another entry's.
    const std::string key = file.status.quarantine_name + '\0' + std::to_string(file.status.time) + '\0' +
                            std::to_string(file.status.arrival);
    if (!undated_told_.insert(key).second)
        return;
    if (file.status.date_unknown)
        PEL_LOG(LOG_INFO, "keeping temp file '" << file.status.quarantine_name
                                                << "' in Quarantine: its information gives no time or arrival "
                                                   "that can be read");
    else
        PEL_LOG(LOG_INFO, "keeping temp file '" << file.status.quarantine_name << "' in Quarantine: its time "
                                                << file.status.time << " or arrival " << file.status.arrival
                                                << " is no date");
    journal()->mess(notify::info, "Pelmora", undated_backup_kept(file));
}

bool quarantine_window_t::impl::remove_obsoleted(file_list_t list) {
    quarantine_t quarantine = store();

    const int timeout = settings_.day_timeout();
    const time_t now = time(nullptr);
    for (const auto& file : list) {
        if (file->status.state != "temp")
            continue;
        if (!qu_kept_since(file->status)) {
            tell_undated(*file);
            continue;
        }
        if (!qu_old_backup(file->status, timeout, now))
            continue;
        PEL_LOG(LOG_INFO, "removing obsolete temp file '" << file->status.quarantine_name << "' from Quarantine");
        PEL_LOG(LOG_INFO, "original name '" << file->status.original_name << "'");
        try {
            quarantine.remove(*file);
            journal()->mess(notify::info, "Pelmora", old_backup_removed(*file, timeout));
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
        }
    }

    // Measured with the backups just deleted still counted: only the
    // entries offered below have to bring the size within the limit.
    const int limit = settings_.size();
    if (!quarantine_size_exceeded(list, limit))
        return false;
    list.erase(std::remove_if(list.begin(), list.end(), qu_file_removed()), list.end());
    PEL_LOG(LOG_INFO, boost::format("Quarantine size more than %d percent of available disk space") % limit);
    qu_sort_by_date(list);
    while (!list.empty() && quarantine_size_exceeded(list, limit)) {
        qu_file_t& oldest = *list.front();
        try {
            PEL_LOG(LOG_INFO, "removing obsolete file '" << oldest.status.quarantine_name << "' from Quarantine");
            PEL_LOG(LOG_INFO, "original name '" << oldest.status.original_name << "'");
            // A file of unknown origin is named as the list shows it.
            const std::string& name =
                oldest.status.original_name.empty() ? oldest.status.quarantine_name : oldest.status.original_name;
            // The answer is for the file as it is while it is asked about.
            qu_seen_entries_t seen;
            seen.add(oldest);
            if (qu_ask_yes_no(parent(), size_question(limit), pel_utils::display_path(pel_utils::base_name(name)))) {
                if (seen.unchanged(oldest)) {
                    quarantine.remove(oldest);
                    journal()->mess(notify::info, "Pelmora", pel_utils::display_path(name) + " " + gettext("removed"));
                } else {
                    journal()->mess(notify::errors, "Pelmora",
                                    gettext("cannot remove ") + qu_seen_entries_t::changed_text(name));
                }
            }
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
        }
        list.erase(list.begin());
    }
    return true;
}

} // namespace pel
