#include "threats/kept_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <libintl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <set>
#include <vector>

#include <boost/optional.hpp>

#include "base/display_name.h"
#include "base/errno_text.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/read_capped.h"
#include "base/safe_write.h"
#include "fileact/step_hook.h"
#include "log/pel_log.h"
#include "quarantine/quarantine.h"
#include "threats/action_failure.h"
#include "threats/action_record.h"
#include "threats/actions_env.h"
#include "threats/file_act_paths.h"
#include "threats/pel_actions.h"

namespace pel_actions {

namespace {

// A record is far shorter (two paths and a daemon's report).
const std::size_t longest_record = 1 << 20;

// The records this run wrote, or found naming a copy it kept again: what
// they name was told a moment ago, and the start's retry leaves them.
std::set<std::string>& kept_this_run() {
    static std::set<std::string> names;
    return names;
}

[[noreturn]] void cannot_write(const std::string& path, int error) {
    throw pel::pel_error_t("", std::string(gettext("cannot write")) + " " + path + ": " + pel_utils::errno_text(error));
}

bool own_folder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

void make_kept_dir() {
    const std::string dir = kept_dir();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        cannot_write(dir, errno);
    // Never a link to somewhere else, nor another user's.
    if (!own_folder(dir))
        cannot_write(dir, ENOTDIR);
}

// A new folder of the kept copies; its name with ".info" is its record's.
std::string new_kept_folder() {
    const std::string pattern = kept_dir() + "/kept.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        cannot_write(pattern, errno);
    return name.data();
}

std::vector<std::string> record_names() {
    std::vector<std::string> names;
    DIR* list = ::opendir(kept_dir().c_str());
    if (!list)
        return names;
    while (const dirent* e = ::readdir(list)) {
        struct stat st;
        if (is_kept_record_name(e->d_name) && ::fstatat(::dirfd(list), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            names.push_back(e->d_name);
    }
    ::closedir(list);
    std::sort(names.begin(), names.end());
    return names;
}

// Throws std::invalid_argument for a file that holds no record.
kept_copy_t read_record(const std::string& name) {
    const std::string path = kept_dir() + "/" + name;
    std::string text;
    try {
        if (!pel_utils::read_file_capped(path, longest_record, text))
            throw std::invalid_argument(pel_utils::errno_text(errno));
    } catch (const std::invalid_argument&) {
        throw;
    } catch (const std::exception& e) {
        throw std::invalid_argument(e.what());
    }
    return parse_kept_copy(text, kept_dir() + "/" + kept_folder_of(name), reachable_tmp_dir());
}

// The record that already names the copy at `path`: an action's end told
// again at a start keeps its moved file once more.
boost::optional<std::string> record_naming(const std::string& path) {
    for (const std::string& name : record_names()) {
        try {
            if (read_record(name).quarantine_name == path)
                return name;
        } catch (const std::exception&) {
        }
    }
    return boost::none;
}

bool is_backup(const kept_copy_t& copy) { return copy.state == "temp"; }

std::string left_text(const kept_copy_t& copy, const std::string& why) {
    const std::string at = pel_utils::display_path(copy.quarantine_name);
    if (is_backup(copy))
        return std::string(gettext("cannot keep a backup of")) + " " + pel_utils::display_path(copy.original_name) +
               " - " + why + " - " + gettext("the copy is left at") + " " + at;
    return std::string(cannot("cannot move file", copy.original_name, why).what()) + " - " +
           gettext("the file is left at") + " " + at;
}

void tell_stored(const kept_copy_t& copy) {
    const std::string text = pel_utils::display_path(copy.original_name) + " - " +
                             (is_backup(copy) ? gettext("the copy left at") : gettext("the file left at")) + " " +
                             pel_utils::display_path(copy.quarantine_name) + " " + gettext("is in the Quarantine now");
    PEL_LOG(LOG_INFO, text);
    if (env().journal)
        env().journal(pel::notify::info, text);
}

// A store cut off after the copy went in: the Quarantine holds an entry
// with the record's own information.
bool stored_already(const kept_copy_t& copy) {
    for (const auto& entry : quarantine().get_file_list())
        if (entry->status.original_name == copy.original_name && entry->status.time == copy.time &&
            entry->status.state == copy.state)
            return true;
    return false;
}

void drop_record(const std::string& name, const kept_copy_t* copy) {
    const std::string record = kept_dir() + "/" + name;
    if (::unlink(record.c_str()) != 0 && errno != ENOENT)
        PEL_LOG(LOG_WARNING, "cannot remove " << record << ": " << pel_utils::errno_text(errno));
    // Only while empty: whatever else is in them is the person's.
    ::rmdir((kept_dir() + "/" + kept_folder_of(name)).c_str());
    if (copy && !is_backup(*copy))
        ::rmdir(pel_utils::dir_name(copy->quarantine_name).c_str());
}

void store_one(const std::string& name) {
    kept_copy_t copy;
    try {
        copy = read_record(name);
    } catch (const std::exception& e) {
        // It may name the person's only copy: the record stays, and so does
        // whatever it names.
        report_failure(std::string(gettext("a kept copy cannot be stored: its record cannot be read")) + " - " +
                       pel_utils::display_path(kept_dir() + "/" + name) + " - " + e.what());
        return;
    }
    const std::string& at = copy.quarantine_name;
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            report_failure(left_text(copy, pel_utils::errno_text(errno)));
            return;
        }
        if (stored_already(copy))
            tell_stored(copy);
        else
            PEL_LOG(LOG_INFO, at << " is no longer there: its record goes");
        drop_record(name, &copy);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        report_failure(left_text(copy, gettext("is not a regular file")));
        return;
    }
    pel::qu_file_t entry;
    entry.status = copy;
    entry.status.quarantine_name.clear();
    entry.current_path = at;
    try {
        quarantine().to_quarantine(entry, false);
    } catch (const std::exception& e) {
        report_failure(left_text(copy, e.what()));
        return;
    }
    fileact::step_reached("kept copy stored");
    tell_stored(copy);
    drop_record(name, &copy);
}

} // namespace

std::string kept_dir() { return reachable_tmp_dir() + "/kept"; }

std::string keep_copy(const std::string& path, const kept_copy_t& entry) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return path;
    const bool backup = pel_utils::dir_name(path) == reachable_tmp_dir() && is_scratch_name(pel_utils::base_name(path));
    try {
        make_kept_dir();
        if (!backup) {
            if (const boost::optional<std::string> name = record_naming(path)) {
                kept_this_run().insert(*name);
                return path;
            }
        }
        const std::string folder = new_kept_folder();
        const std::string record = folder + ".info";
        kept_copy_t copy = entry;
        copy.quarantine_name = backup ? folder + "/" + kept_copy_name(entry.original_name) : path;
        // The record first: a copy in the folder is always on record.
        try {
            pel_utils::safe_write_file(record, kept_copy_text(copy), 0600);
            fileact::step_reached("kept copy recorded");
            if (backup &&
                ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, copy.quarantine_name.c_str(), RENAME_NOREPLACE) != 0)
                cannot_write(copy.quarantine_name, errno);
        } catch (...) {
            ::unlink(record.c_str());
            ::rmdir(folder.c_str());
            throw;
        }
        kept_this_run().insert(pel_utils::base_name(record));
        fileact::step_reached("copy kept");
        return copy.quarantine_name;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "cannot keep " << path << " on record: " << e.what());
    }
    // Unrecorded, a backup still leaves the sweep's reach, under its own name.
    if (backup) {
        const std::string aside = kept_dir() + "/" + pel_utils::base_name(path);
        if (own_folder(kept_dir()) &&
            ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
    }
    return path;
}

void store_kept_copies() {
    if (!own_folder(kept_dir()))
        return;
    for (const std::string& name : record_names())
        if (!kept_this_run().count(name))
            store_one(name);
    // Folders a keep was cut off in before its record was written.
    DIR* list = ::opendir(kept_dir().c_str());
    if (list) {
        while (const dirent* e = ::readdir(list)) {
            const std::string name = e->d_name;
            if (is_kept_record_name(name + ".info") && ::access((kept_dir() + "/" + name + ".info").c_str(), F_OK) != 0)
                ::unlinkat(::dirfd(list), name.c_str(), AT_REMOVEDIR);
        }
        ::closedir(list);
    }
    // Gone once nothing is kept; made again by the next copy kept.
    ::rmdir(kept_dir().c_str());
}

} // namespace pel_actions
