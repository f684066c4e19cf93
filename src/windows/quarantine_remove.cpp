// Remove of the Quarantine page: asked once for all the selected files.
// And, at the start, what a store cut short left: information without its
// file, a copy never named.
#include <libintl.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "base/display_name.h"
#include "base/fs.h"
#include "base/pel_error.h"
#include "journal/journal.h"
#include "log/pel_log.h"
#include "windows/qu_seen_entries.h"
#include "windows/quarantine_questions.h"
#include "windows/quarantine_window_impl.h"

namespace pel {

void quarantine_window_t::impl::remove_by_filename(file_list_t& list, const std::string& name,
                                                   const qu_seen_entries_t& seen) {
    const file_list_t::iterator found = find(list, name);
    // Deleted by another program while the question was open, or another
    // file put in its place: said, and nothing is removed.
    seen.check(**found, name);
    quarantine_t quarantine = store();
    const std::string stored = (*found)->current_path;
    quarantine.remove(**found);
    // Looked at, not taken on trust: the file is gone from the store.
    if (fs::file_or_link_exists(stored))
        throw pel_error_t("", pel_utils::display_path(name) + " - " + gettext("it is still in the Quarantine"));
    list.erase(found);
    journal()->mess(notify::info, "Pelmora", pel_utils::display_path(name) + " " + gettext("removed"));
}

void quarantine_window_t::impl::drop_orphan_info_files() {
    for (const std::string& path : store().drop_orphan_info_files())
        PEL_LOG(LOG_INFO, "removed what a store cut short left: " << path);
}

void quarantine_window_t::impl::remove_activated() {
    const busy_t busy(*this);
    const std::vector<std::string> names = view_->get_selected();
    if (names.empty())
        return;
    std::string listed;
    for (const std::string& name : names)
        listed += pel_utils::display_path(name) + "\n";
    // The entries as they are while the question is open: the answer is
    // for them.
    file_list_t list = store().get_file_list();
    const qu_seen_entries_t seen(list);
    if (qu_ask_yes_no(parent(), gettext("Do you really want to delete files?"), listed))
        for_each_selected(list, names, gettext("cannot remove "), gettext("removed %d files: %s"),
                          [&](const std::string& name) { remove_by_filename(list, name, seen); });
    refresh();
}

} // namespace pel
