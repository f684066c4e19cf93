// Replacing a detected file by its cured content. The original is only ever
// replaced by a rename of a complete, synced copy that already has its mode
// and owner, so a failure at any step leaves it as it was.
#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/disk_utils.h"
#include "base/fs.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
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
const char* const root_replace_script =
    "t=$(mktemp -- \"$5/.kavex-pel.XXXXXX\") || exit 1\n"
    "if dd if=\"$1\" of=\"$t\" iflag=nofollow conv=fsync status=none &&"
    " chown -- \"$3\" \"$t\" && chmod -- \"$4\" \"$t\" && mv -f -T -- \"$t\" \"$2\"; then exit 0; fi\n"
    "rm -f -- \"$t\"\n"
    "exit 1\n";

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

void replace_in_writable_folder(const std::string& path, const struct stat& original, const std::string& cured) {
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
        write_all_and_close(fd, temp, cured);
        if (::rename(temp.c_str(), path.c_str()) != 0)
            throw pel::pel_error_t("", std::string(gettext("cannot move file")) + " " + path, errno);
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

// Writes the cured content to the user's temporary folder and has root copy
// it over the file; the action ends when root's command has ended. Returns
// once the command is under way.
void replace_as_root(const pel::file_result_t& result, const struct stat& original, const std::string& cured,
                     bool monitor) {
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
    env().run_as_root({"/bin/sh", "-c", root_replace_script, "sh", temp, path, owner, mode, pel_utils::dir_name(path)},
                      [result, temp, monitor](const pel::su_outcome_t& outcome) {
                          ::unlink(temp.c_str());
                          try {
                              if (!outcome.cancelled) {
                                  if (outcome.status != 0)
                                      throw pel::pel_error_t("", std::string(gettext("cannot move file")) + " " +
                                                                     result.path);
                                  replaced(result, monitor);
                              }
                          } catch (const std::exception& e) {
                              report_failure(e.what());
                          }
                          release_file(result.path);
                      });
}

} // namespace

void replace_file(const pel::file_result_t& result, std::string cured, bool monitor) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot rewrite"))
        return;
    bool handed_over = false;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot rewrite the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        if (env().keep_backup && env().keep_backup())
            quarantine().make_backup(record);
        struct stat original;
        if (::lstat(path.c_str(), &original) != 0)
            throw pel::pel_error_t("", std::string(gettext("cannot rewrite")) + " " + path, errno);
        if (!S_ISREG(original.st_mode))
            throw pel::pel_error_t("", std::string(gettext("cannot rewrite")) + " " + path);
        if (fs::access_to_dir(path)) {
            replace_in_writable_folder(path, original, cured);
            replaced(result, monitor);
        } else {
            handed_over = true;
            replace_as_root(result, original, cured, monitor);
        }
    } catch (const std::exception& e) {
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over)
        release_file(path);
}

} // namespace pel_actions
