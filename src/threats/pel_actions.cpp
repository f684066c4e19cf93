#include "threats/pel_actions.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <vector>

#include "base/disk_utils.h"
#include "base/errno_text.h"
#include "base/fs.h"
#include "base/pel_error.h"
#include "base/pel_translator.h"
#include "base/values.h"
#include "kavexdc/parser/entry.h"
#include "threats/action_backup.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/actions_under_way.h"
#include "threats/pel_ipc_utils.h"
#include "threats/report_helpers.h"

namespace pel_actions {

namespace {

void hand_on(const pel::file_result_t& result, kavex::ipc::action_status_t status, bool set_time, bool monitor) {
    pel::file_result_t changed = result;
    changed.action_status = status;
    if (set_time)
        changed.time = std::time(nullptr);
    if (env().add_to_results)
        env().add_to_results(changed);
    if (!monitor && env().add_to_scan_page)
        env().add_to_scan_page(changed);
}

void journal_done(const std::string& path, const char* what) {
    env().journal(pel::notify::info, path + " - " + gettext(what));
}

void show_on_rows(const std::string& path, bool monitor, const std::string& text) {
    if (env().show_on_rows)
        env().show_on_rows(path, monitor, text);
}

// A name whose status cannot be read at all (its folder is not searchable)
// is left to the steps that follow.
void refuse_unless_regular(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw std::runtime_error(path + " - " + gettext("is not a regular file"));
}

// Finishes an action whose root command has come back: whatever happens,
// the file is free for the next action afterwards, and a failure is told.
template <typename Work>
void finish(const std::string& path, const Work& work) {
    try {
        work();
    } catch (const std::exception& e) {
        report_failure(e.what());
    }
    release_file(path);
}

// The end of a delete, by the user's unlink or root's rm: the file is gone
// from its path, or it was not removed, whatever said otherwise. A question
// of root's password that the person cancelled ran nothing and says nothing.
void removed(const pel::file_result_t& result, bool monitor, action_backup_t& backup, const std::string& why_not,
             bool cancelled = false) {
    if (cancelled) {
        backup.drop();
        return;
    }
    if (fs::file_or_link_exists(result.path)) {
        backup.drop();
        // Said as a failed move, like the two actions that move the file.
        throw cannot("cannot move file", result.path, why_not);
    }
    backup.keep();
    journal_done(result.path, "removed");
    hand_on(result, kavex::ipc::action_status_removed, true, monitor);
}

// Moves the file at record.current_path into the store, then looks: the
// path is empty and the store holds it.
void into_quarantine(const pel::file_result_t& result, pel::qu_file_t& record, bool monitor) {
    quarantine().to_quarantine(record, false);
    if (fs::file_or_link_exists(result.path) || !pel::file_identity_t::of(record.current_path))
        throw cannot("cannot move file", result.path, gettext("it is not in the Quarantine"));
    journal_done(result.path, "moved to Quarantine");
    hand_on(result, kavex::ipc::action_status_moved, true, monitor);
}

// Whether `arrived` is the file that was `sent` off: the same file on one
// file system, a copy of the same size and time across two.
bool same_file_moved(const boost::optional<pel::file_identity_t>& sent, const pel::file_identity_t& arrived) {
    if (!sent)
        return true;
    if (sent->device == arrived.device)
        return sent->same_file(arrived);
    return sent->size == arrived.size && sent->mtime_seconds == arrived.mtime_seconds;
}

// The end of a move that root was asked to make to `temp`, a name of the
// user's temporary folder that held an empty file of ours (`placeholder`).
void moved_by_root(const pel::file_result_t& result, pel::qu_file_t record,
                   const boost::optional<pel::file_identity_t>& original, const std::string& temp,
                   const boost::optional<pel::file_identity_t>& placeholder, bool monitor, bool cancelled) {
    if (cancelled) {
        ::unlink(temp.c_str());
        return;
    }
    if (fs::file_or_link_exists(result.path)) {
        ::unlink(temp.c_str());
        throw cannot("cannot move file", result.path, gettext("the command run as root did not move it"));
    }
    // Gone from its place: the journal line must tell where it went.
    const boost::optional<pel::file_identity_t> arrived = pel::file_identity_t::of(temp);
    if (!arrived || (placeholder && arrived->same_file(*placeholder))) {
        ::unlink(temp.c_str());
        throw cannot("cannot move file", result.path, gettext("it went elsewhere, not into the Quarantine"));
    }
    try {
        // What arrived must be the file itself, not something swapped in.
        if (!same_file_moved(original, *arrived))
            throw cannot("cannot move file", result.path, gettext("another file arrived in its place"));
        record.current_path = temp;
        into_quarantine(result, record, monitor);
    } catch (const std::exception& e) {
        throw pel::pel_error_t("", std::string(e.what()) + " - " + gettext("the file is left at") + " " + temp);
    }
}

} // namespace

pel::quarantine_t& quarantine() {
    // 0600 for stored files; owner and group stay as they are.
    static pel::quarantine_t store(pel::values::quarantine(), 0600, static_cast<uint32_t>(-1),
                                   static_cast<uint32_t>(-1));
    return store;
}

std::string make_temp_file() {
    const std::string pattern = pel::values::tmp_dir() + "/kavex-pel.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw pel::pel_error_t("", std::string(gettext("cannot create temporary file")) + ": " + pattern);
    ::close(fd);
    return name.data();
}

pel::qu_file_t get_qu_file(const pel::file_result_t& result) {
    // Nothing is ever done to a link, a fifo or a device in the file's
    // place, neither by the user nor by root.
    refuse_unless_regular(result.path);
    pel::qu_file_t record;
    // The file's own status, so that a restore gives back its mode and
    // owner; a file that is gone is refused here. Only for a file the user
    // may not change is the status left unread (root acts on it).
    if (fs::access_to_file(result.path))
        record = pel::qu_file_t(result.path, false);
    record.current_path = result.path;
    record.status.original_name = result.path;
    record.status.time = std::time(nullptr);
    record.status.report = result.report;
    return record;
}

void remove(const pel::file_result_t& result, bool monitor) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot remove"))
        return;
    bool handed_over = false;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot remove the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        action_backup_t backup = action_backup_t::if_wanted(record);
        if (fs::access_to_dir(path)) {
            const int err = ::unlink(path.c_str()) == 0 ? 0 : errno;
            removed(result, monitor, backup, pel_utils::errno_text(err));
        } else {
            handed_over = true;
            try {
                env().run_as_root(
                    {"/bin/rm", "-f", "--", path}, [result, monitor, backup](const pel::su_outcome_t& outcome) mutable {
                        finish(result.path, [&] {
                            removed(result, monitor, backup, gettext("the command run as root did not remove it"),
                                    outcome.cancelled);
                        });
                    });
            } catch (...) {
                backup.drop();
                throw;
            }
        }
    } catch (const std::exception& e) {
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over)
        release_file(path);
}

void move(const pel::file_result_t& result, bool monitor) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot move file"))
        return;
    bool handed_over = false;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot move the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        if (fs::access_to_dir(path)) {
            into_quarantine(result, record, monitor);
        } else {
            const boost::optional<pel::file_identity_t> original = pel::file_identity_t::of(path);
            const std::string temp = make_temp_file();
            const boost::optional<pel::file_identity_t> placeholder = pel::file_identity_t::of(temp);
            handed_over = true;
            // -T: never into a folder, should one have been put at the name.
            env().run_as_root({"/bin/mv", "-f", "-T", "--", path, temp}, [result, record, original, temp, placeholder,
                                                                          monitor](const pel::su_outcome_t& outcome) {
                finish(result.path,
                       [&] { moved_by_root(result, record, original, temp, placeholder, monitor, outcome.cancelled); });
            });
        }
    } catch (const std::exception& e) {
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over)
        release_file(path);
}

void cure(const pel::file_result_t& result, bool monitor) {
    const std::string& path = result.path;
    try {
        const std::vector<kavex::parser::entry_t> entries = pel::parse_report(result.report);
        if (!entries.empty() && entries.front().type != kavex::parser::entry_infected &&
            entries.front().type != kavex::parser::entry_packed) {
            env().journal(pel::notify::errors, std::string(gettext("cannot cure")) + " " + path);
            return;
        }
    } catch (const std::exception& e) {
        report_failure(e.what());
        return;
    }
    if (!take_file(path, "cannot cure"))
        return;
    bool handed_over = false;
    try {
        if (!fs::access_read_to_file(path))
            throw pel::pel_error_t("",
                                   std::string(gettext("cannot read")) + " " + path + " - " + gettext("access denied"));
        // Until the outcome comes back (cure_answered) the file stays taken.
        handed_over = env().cure && env().cure(path, monitor);
    } catch (const std::exception& e) {
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over) {
        release_file(path);
        return;
    }
    // Said by the rows until the cure has ended, and never kept in their
    // records: the file is not cured yet, and may never be.
    show_on_rows(
        path, monitor,
        pel::tr()->tr(pel_ipc_utils::get_action_status_name_from_action_status(kavex::ipc::action_status_curing)));
}

void cure_answered(const std::string& path) { release_file(path); }

void cure_ended(const std::string& path, bool monitor) { show_on_rows(path, monitor, ""); }

void cure_found_clean(const std::string& path, bool monitor) {
    cure_ended(path, monitor);
    journal_done(path, "no threat is found in it, nothing to cure");
    show_on_rows(path, monitor, gettext("clean"));
}

} // namespace pel_actions
