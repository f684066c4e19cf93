// Replacing a detected file by its cured content. The original is only ever
// replaced by a rename of a complete, synced copy that already has its mode
// and owner, so a failure at any step leaves it as it was; and only while it
// is still the file whose content was sent to be cured, so that what was
// written to it, or put in its place, since then is never overwritten.
//
// What is left: the moment between the last look at the file and the
// rename, both made by one process without waiting for anything. A write
// into the file in that moment goes to the old file, which the rename takes
// out of the path: the cured copy is whole and the old content of the file
// stays whole for whoever still has it open, and with backups on, the old
// file as it was sent is in the Quarantine.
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
#include "base/fs.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "threats/action_backup.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/actions_under_way.h"
#include "threats/pel_actions.h"

namespace pel_actions {

namespace {

// Copies the cured file to a new name in the target's folder, gives it the
// original's owner and mode and renames it over the target. The paths only
// ever arrive as positional parameters; the cured file is read without
// following a link put in its place.
//
// The file is replaced only while it is still the one that was sent: its
// device, inode, size and time of change as `stat` tells them must be those
// of the sixth parameter, looked at last, right before the rename.
const char* const root_replace_script =
    "t=$(mktemp -- \"$5/.kavex-pel.XXXXXX\") || exit 1\n"
    "if dd if=\"$1\" of=\"$t\" iflag=nofollow conv=fsync status=none &&"
    " chown -- \"$3\" \"$t\" && chmod -- \"$4\" \"$t\" &&"
    " [ \"$(stat -c '%d:%i:%s:%.9Y' -- \"$2\")\" = \"$6\" ] && mv -f -T -- \"$t\" \"$2\"; then exit 0; fi\n"
    "rm -f -- \"$t\"\n"
    "exit 1\n";

pel::pel_error_t cannot_cure(const std::string& path, const std::string& reason) {
    return pel_actions::cannot("cannot cure", path, reason);
}

pel::pel_error_t changed_meanwhile(const std::string& path) {
    return cannot_cure(path, gettext("the file changed while it was being cured"));
}

// Whether the file at the path itself holds exactly `content`.
bool holds(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const boost::optional<pel::file_identity_t> id = pel::file_identity_t::of(fd);
    bool same = id && id->size == content.size();
    std::vector<char> buf(64 * 1024);
    std::size_t at = 0;
    while (same) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            same = n == 0 && at == content.size();
            break;
        }
        const std::size_t got = static_cast<std::size_t>(n);
        same = at + got <= content.size() && content.compare(at, got, buf.data(), got) == 0;
        at += got;
    }
    ::close(fd);
    return same;
}

pel::pel_error_t write_error(const std::string& temp, int err) {
    return pel::pel_error_t("", std::string(gettext("cannot write")) + " " + temp, err);
}

// Writes everything and syncs it; throws "cannot write <temp>" and closes
// `fd` either way.
void write_all_and_close(int fd, const std::string& temp, const std::string& content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            throw write_error(temp, err);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        throw write_error(temp, err);
    }
    if (::close(fd) != 0)
        throw write_error(temp, errno);
}

// Returns once the cured copy is in the file's place; throws with the file
// as it was otherwise.
void replace_in_writable_folder(const std::string& path, const struct stat& original, const std::string& cured,
                                const pel::file_identity_t& sent) {
    const std::string pattern = pel_utils::dir_name(path) + "/.kavex-pel.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw write_error(pattern, errno);
    const std::string temp = name.data();
    try {
        // The owner only where the process may give it; the mode always.
        if (::fchown(fd, original.st_uid, original.st_gid) != 0 && errno != EPERM) {
            const int err = errno;
            ::close(fd);
            throw write_error(temp, err);
        }
        if (::fchmod(fd, original.st_mode & 07777) != 0) {
            const int err = errno;
            ::close(fd);
            throw write_error(temp, err);
        }
        const boost::optional<pel::file_identity_t> copy = pel::file_identity_t::of(fd);
        write_all_and_close(fd, temp, cured);
        if (pel::file_identity_t::of(path) != sent)
            throw changed_meanwhile(path);
        if (::rename(temp.c_str(), path.c_str()) != 0)
            throw pel::pel_error_t("", std::string(gettext("cannot move file")) + " " + path, errno);
        // What lies at the path now is what was written.
        const boost::optional<pel::file_identity_t> placed = pel::file_identity_t::of(path);
        if (!copy || !placed || !placed->same_file(*copy))
            throw changed_meanwhile(path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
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

// What root's command did, read from the file: the cured content in a file
// that is no longer the one sent.
void judge_root_replace(const pel::file_result_t& result, const std::string& cured, const pel::file_identity_t& sent,
                        action_backup_t& backup, bool monitor, bool cancelled) {
    const std::string& path = result.path;
    const boost::optional<pel::file_identity_t> now = pel::file_identity_t::of(path);
    if (!cancelled && now && !now->same_file(sent) && holds(path, cured)) {
        backup.keep();
        replaced(result, monitor);
        return;
    }
    backup.drop();
    // The person said no to root's question: nothing ran, and they know it.
    if (cancelled)
        return;
    if (now && *now == sent)
        throw cannot_cure(path, gettext("the command run as root did not replace it"));
    throw changed_meanwhile(path);
}

// Writes the cured content to the user's temporary folder and has root copy
// it over the file; the action ends when root's command has ended. Returns
// once the command is under way.
void replace_as_root(const pel::file_result_t& result, const struct stat& original, const std::string& cured,
                     const pel::file_identity_t& sent, const action_backup_t& backup, bool monitor) {
    const std::string& path = result.path;
    const std::string temp = make_temp_file();
    try {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            throw write_error(temp, errno);
        write_all_and_close(fd, temp, cured);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(original.st_mode & 07777));
    const std::string owner = std::to_string(original.st_uid) + ":" + std::to_string(original.st_gid);
    env().run_as_root({"/bin/sh", "-c", root_replace_script, "sh", temp, path, owner, mode, pel_utils::dir_name(path),
                       sent.stat_text()},
                      [result, temp, cured, sent, backup = action_backup_t(backup),
                       monitor](const pel::su_outcome_t& outcome) mutable {
                          ::unlink(temp.c_str());
                          try {
                              judge_root_replace(result, cured, sent, backup, monitor, outcome.cancelled);
                          } catch (const std::exception& e) {
                              report_failure(e.what());
                          }
                          ended(result.path, monitor);
                      });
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
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot rewrite the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        if (pel::file_identity_t::of(path) != sent)
            throw changed_meanwhile(path);
        backup = action_backup_t::if_wanted(record);
        struct stat original;
        if (::lstat(path.c_str(), &original) != 0)
            throw pel::pel_error_t("", std::string(gettext("cannot rewrite")) + " " + path, errno);
        if (!S_ISREG(original.st_mode))
            throw pel::pel_error_t("", std::string(gettext("cannot rewrite")) + " " + path);
        if (fs::access_to_dir(path)) {
            replace_in_writable_folder(path, original, cured, sent);
            backup.keep();
            replaced(result, monitor);
        } else {
            replace_as_root(result, original, cured, sent, backup, monitor);
            handed_over = true;
        }
    } catch (const std::exception& e) {
        backup.drop();
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over)
        ended(path, monitor);
}

} // namespace pel_actions
