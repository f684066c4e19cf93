// Replacing a detected file by its cured content, through the actions of
// fileact/ (the person's own in-process, root's by the program run as
// root): the original is replaced only by a complete, synced copy that
// already has its owner, mode and extended attributes, only while it is
// still the file whose content was sent to be cured, and through an
// exchange that puts the original back should anything else have been at
// its name. So a failure at any step leaves it as it was, and what was
// written to it, or put in its place, since it was sent is never
// overwritten.
//
// What is left: the moment between the last look at the file and the
// exchange. A write into the file in that moment goes to the old file,
// which the exchange takes out of the path: the cured copy is whole, and
// with backups on the old file as it was sent is in the Quarantine.
#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "base/disk_utils.h"
#include "base/errno_text.h"
#include "base/fs.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "fileact/act_failure.h"
#include "fileact/file_content.h"
#include "fileact/replace_entry.h"
#include "fileact/step_hook.h"
#include "fileact/unique_fd.h"
#include "threats/act_reason.h"
#include "threats/action_backup.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/actions_env.h"
#include "threats/actions_under_way.h"
#include "threats/file_act_paths.h"
#include "threats/left_scratch_files.h"
#include "threats/pel_actions.h"
#include "threats/root_file_act.h"

namespace pel_actions {

namespace {

pel::pel_error_t cannot_cure(const std::string& path, const std::string& reason) {
    return pel_actions::cannot("cannot cure", path, reason);
}

std::string changed_text() { return gettext("the file changed while it was being cured"); }

pel::pel_error_t changed_meanwhile(const std::string& path) { return cannot_cure(path, changed_text()); }

// Reads up to `size` bytes; fewer only at the end of the file.
std::size_t read_up_to(int fd, char* buf, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Whether the file at the path itself holds what the file `copy` holds;
// none when the person may not read it (only root's report then says).
boost::optional<bool> holds_copy(const std::string& path, const std::string& copy) {
    const fileact::unique_fd_t fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return errno == EACCES ? boost::optional<bool>() : boost::optional<bool>(false);
    const fileact::unique_fd_t other(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!other.valid())
        return boost::none;
    std::vector<char> a(64 * 1024), b(64 * 1024);
    for (;;) {
        const std::size_t n = read_up_to(fd.get(), a.data(), a.size());
        const std::size_t m = read_up_to(other.get(), b.data(), b.size());
        if (n != m || !std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()))
            return false;
        if (n < a.size())
            return true;
    }
}

void replaced(const pel::file_result_t& result, bool monitor) {
    env().journal(pel::notify::info, result.path + " - " + gettext("cured"));
    pel::file_result_t changed = result;
    changed.action_status = kavex::ipc::action_status_cured;
    if (env().add_to_results)
        env().add_to_results(changed);
    if (!monitor && env().add_to_scan_page)
        env().add_to_scan_page(changed);
}

// The end of a cure: the file is free and its rows say what their records
// say, cured or as before.
void ended(const std::string& path, bool monitor) {
    release_file(path);
    cure_ended(path, monitor);
}

// What root did: its report, then a look where the person can see. The new
// file it names must be at the path and, where the person may read it,
// hold the cured content (`copy`).
void judge_root_replace(const pel::file_result_t& result, const std::string& copy, action_backup_t& backup,
                        bool monitor, const root_act_end_t& end) {
    const std::string& path = result.path;
    if (!end.outcome) {
        backup.drop();
        // The person said no to root's question: nothing ran, and they know it.
        if (end.cancelled)
            return;
        throw cannot_cure(path, gettext("the command run as root did not replace it"));
    }
    if (!end.outcome->done) {
        backup.drop();
        throw cannot_cure(path, act_reason(end.outcome->step, end.outcome->error, changed_text()));
    }
    const boost::optional<pel::file_identity_t> now = pel::file_identity_t::of(path);
    // A folder the person may not search hides the file: the report says.
    const bool hidden = !now && errno == EACCES;
    if ((!hidden && (!now || !now->same_file(*end.outcome->done))) || holds_copy(path, copy) == false) {
        backup.drop();
        throw changed_meanwhile(path);
    }
    backup.keep();
    replaced(result, monitor);
}

// Writes the cured content to the user's temporary folder and has root put
// it in the file's place; the action ends when root's program has ended.
// Returns once the program is under way. The record names the content's
// file and the report before either exists.
void replace_as_root(const pel::file_result_t& result, const std::string& cured, const action_backup_t& backup,
                     bool monitor, const action_record_t& action, const std::string& recorded) {
    const std::string& copy = action.request.content;
    try {
        const fileact::unique_fd_t fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid())
            throw fileact::act_failure_t(fileact::act_step_t::create, errno);
        fileact::write_all(fd.get(), cured);
        fileact::sync_file(fd.get());
    } catch (const fileact::act_failure_t& e) {
        ::unlink(copy.c_str());
        throw cannot_cure(result.path,
                          std::string(gettext("cannot write")) + " " + copy + ": " + pel_utils::errno_text(e.error()));
    }
    try {
        act_as_root(action.request, [result, copy, backup = action_backup_t(backup), monitor,
                                     recorded](const root_act_end_t& end) mutable {
            try {
                judge_root_replace(result, copy, backup, monitor, end);
            } catch (const std::exception& e) {
                report_failure(e.what());
            }
            ::unlink(copy.c_str());
            remove_action(recorded);
            ended(result.path, monitor);
        });
    } catch (...) {
        ::unlink(copy.c_str());
        throw;
    }
}

} // namespace

void replace_file(const pel::file_result_t& result, const std::string& cured, const pel::file_identity_t& sent,
                  bool monitor) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot rewrite")) {
        cure_ended(path, monitor);
        return;
    }
    bool handed_over = false;
    action_backup_t backup;
    std::string recorded;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot rewrite the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        if (pel::file_identity_t::of(path) != sent)
            throw changed_meanwhile(path);
        const bool as_person = fs::access_to_dir(path);
        fileact::act_request_t request;
        request.kind = fileact::act_kind_t::replace;
        request.path = reachable_path(path);
        request.judged = sent;
        if (!as_person) {
            request.report = unused_tmp_name(scratch_prefix);
            request.content = unused_tmp_name(scratch_prefix);
        }
        action_record_t action = new_action_record(result, monitor, record, !as_person, request);
        recorded = record_new_action(action, "cannot cure");
        backup = action_backup_t::if_wanted(record, sent, true, "cannot cure", changed_text(), backup_path(action));
        fileact::step_reached("backup made");
        if (as_person) {
            fileact::replace_names_t names;
            names.temp = action.aside;
            // The new file, written, is named in the record before it has a
            // name in the folder: an end from then on finds and settles it.
            names.before_link = [&action, &recorded](const pel::file_identity_t& made) {
                action.made = std::make_pair(static_cast<uint64_t>(made.device), static_cast<uint64_t>(made.inode));
                rewrite_action(recorded, action);
            };
            pel::file_identity_t made;
            try {
                made = fileact::replace_entry(
                    request.path, sent, [&cured](int fd) { fileact::write_all(fd, cured); }, names);
            } catch (const fileact::act_failure_t& e) {
                throw cannot_cure(path, act_reason(e, changed_text()));
            }
            fileact::step_reached("done");
            // What lies at the path now is what was written.
            const boost::optional<pel::file_identity_t> placed = pel::file_identity_t::of(path);
            if (!placed || !placed->same_file(made))
                throw changed_meanwhile(path);
            backup.keep();
            replaced(result, monitor);
        } else {
            replace_as_root(result, cured, backup, monitor, action, recorded);
            handed_over = true;
        }
    } catch (const std::exception& e) {
        backup.drop();
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over) {
        if (!recorded.empty())
            remove_action(recorded);
        ended(path, monitor);
    }
}

} // namespace pel_actions
