// Restore and Restore to of the Quarantine page: a file goes back to where
// it came from, or into a folder the user chooses, never over an existing
// file without the user's word.
#include <libintl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "base/display_name.h"
#include "base/fs.h"
#include "base/staged_cue.h"
#include "base/gtk_helpers.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "log/pel_log.h"
#include "monitor/warlin_api.h"
#include "threats/actions_env.h"
#include "threats/file_identity.h"
#include "threats/root_give_back.h"
#include "threats/file_result.h"
#include "threats/results.h"
#include "scanner/scan_page.h"
#include "journal/journal.h"
#include "quarantine/qu_meanwhile.h"
#include "windows/qu_file_list.h"
#include "windows/qu_seen_entries.h"
#include "windows/quarantine_questions.h"
#include "windows/quarantine_window_impl.h"

namespace pel {

namespace {

const int choose_folder = 2;

// This program writes no process name into its own entries.
file_result_t::event_src_t source_of(const qu_file_t& file) {
    const std::string& process = file.status.process;
    return process.empty() || process == "kavex-pel" ? file_result_t::src_scanner : file_result_t::src_monitor;
}

// The user would pick the stored file itself (or a folder that makes it
// so): the store cannot put a file back onto itself. Asked of the files
// themselves, so that no other spelling of the path gets past.
void refuse_restore_onto_itself(const qu_file_t& file) {
    struct stat target, stored;
    const std::string& path = file.status.original_name;
    if (path == file.current_path ||
        (stat(path.c_str(), &target) == 0 && stat(file.current_path.c_str(), &stored) == 0 &&
         target.st_dev == stored.st_dev && target.st_ino == stored.st_ino))
        throw pel_error_t("", pel_utils::display_path(path) + " - " + gettext("is the quarantined file itself"));
}

std::string overwritten_note(bool overwrites) { return overwrites ? gettext("The existing file is overwritten.") : ""; }

// What a restore is for, kept with it until it is done: a restore to the
// file's own place is listed among the results, one into a chosen folder is
// not.
const char* const to_its_place = "restore";
const char* const to_a_folder = "restore to";

// Restores the stored file the person chose, replacing at the target only
// what they agreed to, and looks at the target: the very file the store put
// there must lie there now. Returns whether a file was replaced.
bool restore_and_look(quarantine_t& quarantine, qu_file_t& file, const file_identity_t& chosen,
                      const std::string& target, const boost::optional<file_identity_t>& agreed, const char* purpose) {
    file_identity_t placed;
    const bool replaced = quarantine.restore(file, chosen, agreed, purpose, placed);
    const boost::optional<file_identity_t> there = file_identity_t::of(target);
    if (!there || !there->kept_since(placed))
        throw pel_error_t("", pel_utils::display_path(target) + " - " + gettext("the restored file is not there"));
    return replaced;
}

// The person's own stored file that the Quarantine's record says was
// another user's or root's: a copy the person made (a cure's backup, or
// their own Delete's), or a file whose information says so. Root gives no
// other user a file of the person's making, so it never goes back to its
// place as that user's; Restore To puts it in a folder of the person's, as
// theirs.
bool persons_copy_of_anothers(const qu_file_t& file) {
    struct stat st;
    return geteuid() != 0 && lstat(file.current_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == geteuid() && file.status.uid != geteuid();
}

pel_error_t goes_only_elsewhere(const std::string& name) {
    return pel_error_t("", pel_utils::display_path(name) + " - " +
                               gettext("is your own copy of another user's file, which cannot go back to its place "
                                       "as theirs: Restore To puts it in a folder of yours, as your own file"));
}

// Said of a restored file that stays the person's, though its record names
// another owner.
void tell_stays_yours(const std::string& path) {
    journal()->mess(notify::errors, "Pelmora",
                    pel_utils::display_path(path) + " - " +
                        gettext("its owner and group are not given back: it is your own copy of another user's "
                                "file, and stays yours"));
}

// A file restored by the person at its place whose record names a group
// the person could not give it: only root may, and only to the person's own
// file that root took into the Quarantine itself (its own record of that is
// what allows it). Root gives no other user a file of the person's making:
// a copy of another user's file stays the person's, and the journal says so.
void give_back_what_only_root_may(const qu_file_t& file) {
    const std::string& target = file.current_path;
    struct stat st;
    if (geteuid() == 0 || lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid == file.status.uid && st.st_gid == file.status.gid))
        return;
    if (file.status.uid != geteuid()) {
        tell_stays_yours(target);
        return;
    }
    if (st.st_uid != geteuid())
        return;
    if (!file.status.taken_by_root) {
        journal()->mess(notify::errors, "Pelmora",
                        pel_utils::display_path(target) + " - " +
                            gettext("its group is not given back: only root may give it, and only to a file root "
                                    "took into the Quarantine itself"));
        return;
    }
    const boost::optional<file_identity_t> restored = file_identity_t::of(target);
    if (restored)
        pel_actions::give_back_as_root(target, *restored, file.status.uid, file.status.gid, file.status.mode);
}

// A stored file that only root may put back at its place: another user's
// file root took, which the person may neither read nor give its mode, or a
// file of a folder the person cannot write. Only root puts it back, and only
// at its place.
bool not_the_persons(const qu_file_t& file) {
    struct stat st;
    return geteuid() != 0 && lstat(file.current_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid != geteuid();
}

bool taken_by_root(const qu_file_t& file, const std::string& place) {
    if (geteuid() == 0)
        return false;
    return not_the_persons(file) || (!place.empty() && fs::directory_exists(pel_utils::dir_name(place)) &&
                                     access(pel_utils::dir_name(place).c_str(), W_OK | X_OK) != 0);
}

// Root is asked only for what its program can do: put back a file of its
// own making, or the person's own file that root took from that very place
// and keeps its record of. Anything else is told at once.
void refuse_what_root_cannot(const qu_file_t& file, const std::string& name, const std::string& place) {
    if (not_the_persons(file))
        return;
    if (persons_copy_of_anothers(file))
        throw goes_only_elsewhere(name);
    if (!file.status.taken_by_root)
        throw pel_error_t("", pel_utils::display_path(name) + " - " + gettext("only root may put it back in") + " " +
                                  pel_utils::display_path(pel_utils::dir_name(place)) + ", " +
                                  gettext("a folder you cannot write, and nothing shows that root took it from there: "
                                          "Restore To puts it in a folder of yours"));
}

// Root puts such a file back where it took it from, never over anything,
// and the journal says what came of it once root's program has ended. Only
// the stored file the person chose, `chosen`: root's program compares it
// whole before it acts, once root has answered.
void restore_through_root(const qu_file_t& file, const file_identity_t& chosen, bool on_scan_page,
                          const boost::function<void()>& ended) {
    const std::string& target = file.status.original_name;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0)
        throw pel_error_t("", pel_utils::display_path(target) + " - " +
                                  gettext("is in the way: another user's file goes back to its place only where "
                                          "nothing else is"));
    if (!fs::directory_exists(pel_utils::dir_name(target)))
        throw pel_error_t("", pel_utils::display_path(target) + " - " +
                                  gettext("its folder is no longer there: another user's file goes back only to "
                                          "the place it was taken from"));
    const file_result_t result(target, source_of(file), file.status.report, time(nullptr),
                               kavex::ipc::action_status_restored);
    pel_actions::restore_as_root(file.current_path, chosen, result, file.status.uid, file.status.gid, file.status.mode,
                                 on_scan_page, ended);
}

// A file restored into a chosen folder stays the person's: root gives a
// file back only at the place it took it from. Said where it had another
// owner or group.
void tell_owner_kept(const qu_file_t& file) {
    struct stat st;
    if (geteuid() == 0 || lstat(file.current_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid == file.status.uid && st.st_gid == file.status.gid))
        return;
    if (file.status.uid != geteuid()) {
        tell_stays_yours(file.current_path);
        return;
    }
    journal()->mess(notify::errors, "Pelmora",
                    pel_utils::display_path(file.current_path) + " - " +
                        gettext("its owner and group are not given back: only a file restored to its own place "
                                "gets them"));
}

// The set-ID bits the file was recorded with and is restored without: the
// person's own steps never give them (quarantine_t::restore), and root's
// program gives owner, group and mode back but never those bits. Said, so
// that whoever needs them knows to set them again.
void tell_set_id_left_off(const qu_file_t& file) {
    const std::string& target = file.current_path;
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const mode_t missing = static_cast<mode_t>(file.status.mode) & (S_ISUID | S_ISGID) & ~st.st_mode;
    if (missing == 0)
        return;
    const char* what = missing == (S_ISUID | S_ISGID)
                           ? gettext("restored without its set-user-ID and set-group-ID bits")
                       : missing == S_ISUID ? gettext("restored without its set-user-ID bit")
                                            : gettext("restored without its set-group-ID bit");
    journal()->mess(notify::errors, "Pelmora", pel_utils::display_path(target) + " - " + what);
}

} // namespace

quarantine_window_t::impl::file_list_t::iterator quarantine_window_t::impl::find(file_list_t& list,
                                                                                 const std::string& name) const {
    const auto found = std::find_if(list.begin(), list.end(), qu_file_list_find_by_basename(name));
    // Deleted or restored meanwhile, by another program or another window:
    // said, so that no summary counts it as done.
    if (found == list.end())
        throw pel_error_t("", qu_gone_meanwhile(name));
    return found;
}

bool quarantine_window_t::impl::may_overwrite(const std::string& path, boost::optional<file_identity_t>& agreed) const {
    agreed = boost::none;
    // What the question is about: the entry at the path itself, a link as
    // a link, as it is when the question is asked. A folder there is never
    // replaced: the restore fails on it.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return true;
    const boost::optional<file_identity_t> seen = file_identity_t::entry_of(path);
    if (!seen)
        return true;
    staged_cue("restore_asking");
    if (!qu_ask_yes_no(parent(),
                       pel_utils::display_path(path) + gettext(" already exists. Do you want to overwrite it?"), ""))
        return false;
    staged_cue("restore_agreed");
    // Only what lay there when asked: a file put there since, or the same
    // file written to since, was never agreed to.
    agreed = seen;
    return true;
}

void quarantine_window_t::impl::restored(const qu_file_t& file, const std::string& name, bool to_folder, bool replaced,
                                         const std::string& note) {
    const std::string& target = file.current_path;
    if (!to_folder) {
        // The threat is back where it was found: listed as restored, which
        // is no new finding to count.
        const file_result_t record(target, source_of(file), file.status.report, time(nullptr),
                                   kavex::ipc::action_status_restored);
        results_.add(record);
        if (scan_page_.holds_threat(target))
            scan_page_.add(file_result_t(target, record.source, "", record.time, record.action_status));
    }
    journal()->mess(notify::info, "Pelmora",
                    pel_utils::display_path(name) + " " + gettext("restored to") + " " +
                        pel_utils::display_path(target) + note + (to_folder ? "." : "") + overwritten_note(replaced));
}

void quarantine_window_t::impl::settle_restores() {
    const auto not_done = [](const std::string& text) {
        PEL_LOG(LOG_WARNING, text);
        journal()->mess(notify::errors, "Pelmora", text);
    };
    for (const quarantine_t::settled_restore_t& done : store().settle_restores(not_done)) {
        PEL_LOG(LOG_INFO, "a restore cut short by the program's end was finished: " << done.file.current_path);
        restored(done.file, pel_utils::base_name(done.file.status.quarantine_name), done.purpose == to_a_folder,
                 done.replaced, done.note);
        tell_set_id_left_off(done.file);
        // The restore was cut before root was asked for what only root may
        // give: asked now, as the restore would have. Once the jobs start-up
        // queued have run, the main window's first showing among them: a
        // question shown before it would lie under it.
        const qu_file_t file = done.file;
        const boost::function<void(const boost::function<void()>&)> post = pel_actions::env().post;
        if (done.purpose == to_a_folder)
            tell_owner_kept(file);
        else if (post)
            post([post, file] { post([file] { give_back_what_only_root_may(file); }); });
        else
            give_back_what_only_root_may(file);
    }
}

void quarantine_window_t::impl::exclude_from_monitor(const std::string& path) const {
    if (path.empty())
        return;
    if (monitor_.get_status() == warlin_api_t::user_running)
        monitor_.exclude(path);
}

void quarantine_window_t::impl::restore_by_filename(file_list_t& list, const std::string& name,
                                                    const qu_seen_entries_t& chosen) {
    const file_list_t::iterator found = find(list, name);
    qu_file_t& file = **found;
    // The entry the person chose, as its row showed it: its stored file, and
    // the place it goes back to. Looked at again after every question, and
    // by the store before the file moves.
    chosen.check(file, name);
    chosen.check_place(file, name);
    const file_identity_t stored = *chosen.stored(file);
    std::string& target = file.status.original_name;
    if (!target.empty() && persons_copy_of_anothers(file))
        throw goes_only_elsewhere(name);
    if (taken_by_root(file, target)) {
        if (target.empty())
            throw pel_error_t("", pel_utils::display_path(name) + " - " + gettext("unknown original name"));
        refuse_what_root_cannot(file, name, target);
        refuse_restore_onto_itself(file);
        exclude_from_monitor(target);
        // Listed as restored once root has put it back; until then the
        // entry stays, and counts as nothing done.
        restore_through_root(file, stored, scan_page_.holds_threat(target), [this] { refresh(); });
        return;
    }
    if (target.empty()) {
        target = qu_choose_file(name);
        chosen.check(file, name);
    }
    refuse_restore_onto_itself(file);
    exclude_from_monitor(target);
    boost::optional<file_identity_t> agreed;
    if (!may_overwrite(target, agreed))
        return;
    chosen.check(file, name);
    if (target.empty() || !fs::directory_exists(pel_utils::dir_name(target))) {
        // The chooser opens at the nearest folder that is still there and
        // gives back what it was given when the user cancels; a folder it
        // gives exists, so it is never the missing target.
        const std::string folder = pel_gtk_choose_path(target, choose_folder);
        if (folder == target)
            return;
        chosen.check(file, name);
        target = folder + "/" + name;
        // The file goes where neither the monitor's exclusion nor the
        // question above looked.
        refuse_restore_onto_itself(file);
        exclude_from_monitor(target);
        if (!may_overwrite(target, agreed))
            return;
        chosen.check(file, name);
    }
    quarantine_t quarantine = store();
    const bool replaced = restore_and_look(quarantine, file, stored, target, agreed, to_its_place);
    const qu_file_t done = file;
    list.erase(found);
    restored(done, name, false, replaced);
    tell_set_id_left_off(done);
    give_back_what_only_root_may(done);
}

void quarantine_window_t::impl::restore_to_by_filename(file_list_t& list, const std::string& name,
                                                       const std::string& folder, const qu_seen_entries_t& chosen) {
    const file_list_t::iterator found = find(list, name);
    qu_file_t& file = **found;
    // The stored file the person chose; the place is the folder they chose.
    chosen.check(file, name);
    const file_identity_t stored = *chosen.stored(file);
    const std::string target = folder + "/" + name;
    // Another user's file is never the person's to place elsewhere: only its
    // own place, through root.
    if (not_the_persons(file) && target != file.status.original_name)
        throw pel_error_t("", pel_utils::display_path(name) + " - " +
                                  gettext("is another user's file, which goes back only to the place it was taken "
                                          "from"));
    if (target == file.status.original_name && taken_by_root(file, target)) {
        refuse_what_root_cannot(file, name, target);
        exclude_from_monitor(target);
        restore_through_root(file, stored, false, [this] { refresh(); });
        return;
    }
    file.status.original_name = target;
    refuse_restore_onto_itself(file);
    exclude_from_monitor(target);
    boost::optional<file_identity_t> agreed;
    if (!may_overwrite(target, agreed))
        return;
    chosen.check(file, name);
    quarantine_t quarantine = store();
    const bool replaced = restore_and_look(quarantine, file, stored, target, agreed, to_a_folder);
    const qu_file_t done = file;
    list.erase(found);
    restored(done, name, true, replaced);
    tell_set_id_left_off(done);
    tell_owner_kept(done);
}

void quarantine_window_t::impl::restore_activated() {
    const busy_t busy(*this);
    const std::vector<std::string> names = view_->get_selected();
    if (names.empty())
        return;
    const qu_seen_entries_t chosen = view_->get_chosen();
    file_list_t list = store().get_file_list();
    for_each_selected(list, names, gettext("cannot restore "), gettext("restored %d files: %s"),
                      [&](const std::string& name) { restore_by_filename(list, name, chosen); });
    refresh();
}

void quarantine_window_t::impl::restore_to_activated() {
    const busy_t busy(*this);
    const std::vector<std::string> names = view_->get_selected();
    if (names.empty())
        return;
    const qu_seen_entries_t chosen = view_->get_chosen();
    file_list_t list = store().get_file_list();
    const std::string folder = pel_gtk_choose_path("", choose_folder);
    if (folder.empty())
        return;
    for_each_selected(list, names, gettext("cannot restore "), gettext("restored %d files: %s"),
                      [&](const std::string& name) { restore_to_by_filename(list, name, folder, chosen); });
    refresh();
}

} // namespace pel
