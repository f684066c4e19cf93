#include "quarantine/quarantine.h"

#include <fcntl.h>
#include <libintl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "base/display_name.h"
#include "base/errno_text.h"
#include "base/fs.h"
#include "base/fs_error.h"
#include "base/path_utils.h"
#include "base/read_capped.h"
#include "base/safe_write.h"
#include "base/staged_cue.h"
#include "fileact/file_identity.h"
#include "fileact/unique_fd.h"
#include "quarantine/info_file_text.h"
#include "quarantine/qu_directory.h"
#include "quarantine/qu_diagnostics.h"
#include "quarantine/qu_names.h"
#include "quarantine/qu_whole_copy.h"

namespace pel {

namespace {

const uint32_t unchanged = static_cast<uint32_t>(-1);

// The file to store, opened without following a link and without waiting
// on a fifo: only a regular file is ever copied.
fileact::unique_fd_t open_regular(const std::string& path, struct stat& st) {
    fileact::unique_fd_t fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        fs::throw_system_error(errno, path);
    if (fstat(fd.get(), &st) != 0)
        fs::throw_system_error(errno, path);
    if (!S_ISREG(st.st_mode))
        fs::throw_system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    return fd;
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A rename into the store that fails for want of room there: the store is
// the place to name, not the file's folder.
bool refused_by_store(int err) { return err == ENOSPC || err == EDQUOT; }

} // namespace

quarantine_t::quarantine_t(const std::string& directory, uint32_t mode, uint32_t uid, uint32_t gid)
    : directory_(directory), mode_(mode), uid_(uid), gid_(gid) {}

bool quarantine_t::is_info_file_name(const std::string& name) { return ends_as_info_name(name); }

void quarantine_t::step(const char* name) const {
    if (step_hook_)
        step_hook_(name);
    staged_cue(name);
}

std::string quarantine_t::choose_name(const qu_file_t& file) const {
    const std::string base = directory_ + "/" + pel_utils::base_name(file.status.original_name);
    std::string candidate = base;
    // A new entry never takes the place of an earlier one, not even one of
    // the same path or an old backup: a stored file may be the person's only
    // copy of it. It takes the first name that nothing holds, neither a file
    // of any kind nor an information file (another program may be about to
    // put its file beside one), and that the listing would show: a name that
    // reads as an information file would hide the file.
    const auto taken = [](const std::string& path) {
        const std::string name = pel_utils::base_name(path);
        return is_info_file_name(name) || is_info_temp_name(name) || fs::file_or_link_exists(path) ||
               fs::file_or_link_exists(path + qu_info_suffix);
    };
    for (unsigned long counter = 1; taken(candidate); ++counter)
        candidate = base + "(" + std::to_string(counter) + ")";
    return candidate;
}

void quarantine_t::apply_store_rights(const std::string& path) const {
    // The stored file itself: a link put at its name is not followed to
    // whatever file it names.
    // Only where it differs: another user's file root put in the store with
    // that mode already is not the person's to change.
    struct stat st;
    const bool as_wanted = lstat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == mode_;
    if (mode_ != unchanged && !as_wanted && fchmodat(AT_FDCWD, path.c_str(), mode_, AT_SYMLINK_NOFOLLOW) != 0)
        qu_alert(std::string(gettext("cannot perform 'chmod' for ")) + path + " - " + pel_utils::errno_text(errno));
    if ((uid_ != unchanged || gid_ != unchanged) && lchown(path.c_str(), uid_, gid_) != 0)
        qu_alert(std::string(gettext("cannot perform 'chown' for ")) + path + " - " + pel_utils::errno_text(errno));
}

void quarantine_t::to_quarantine(qu_file_t& file, bool copy,
                                 const std::function<void(const std::string&)>& before_placing,
                                 const std::string& earlier) {
    if (file.status.original_name.empty())
        throw std::invalid_argument(gettext("unknown original name"));
    if (file.current_path.empty() || file.current_path == file.status.quarantine_name)
        throw std::invalid_argument(gettext("the file is already in the quarantine: ") + file.current_path);

    make_quarantine_dir(directory_);
    if (!copy && finish_earlier_store(file, earlier))
        return;
    drop_cut_store_info(file, earlier);

    const std::string target = choose_name(file);
    if (before_placing)
        before_placing(target);
    qu_file_t incoming(file);
    incoming.status.quarantine_name = target;
    // Now, whatever time the record gives: a copy that waited elsewhere is
    // kept as long as any other from here on.
    incoming.status.arrival = ::time(nullptr);

    // The information comes first: whatever happens next, a stored file
    // never lacks it; information left without its file is never listed,
    // and the next start drops it.
    create_info_file(incoming);
    const boost::optional<fileact::file_identity_t> info = fileact::file_identity_t::of(incoming.get_info_file_name());
    step("info_written");
    try {
        if (copy) {
            struct stat made;
            copy_in(file.current_path, target, made);
        } else {
            move_in(file.current_path, target);
        }
    } catch (...) {
        // Nothing of ours lies at the name: our information goes, unless
        // another program has put its own there since.
        if (info && fileact::file_identity_t::of(incoming.get_info_file_name()) == info)
            unlink(incoming.get_info_file_name().c_str());
        throw;
    }
    step("moved");

    if (!copy)
        file.current_path = target;
    file.status.quarantine_name = target;
    file.status.arrival = incoming.status.arrival;
    apply_store_rights(target);
}

// Moves the file to the name chosen for it in the store, never over
// anything: another program writing into the store may have put a file
// there since. On a failure nothing of it is left at the name.
void quarantine_t::move_in(const std::string& from, const std::string& to) const {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        fs::throw_system_error(errno, from);
    // A file with other names is copied: renamed, it would stay the file
    // those names hold, and whatever writes through them would change the
    // stored file.
    if (!S_ISREG(st.st_mode) || st.st_nlink <= 1) {
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return;
        int err = errno;
        if (err == EINVAL || err == ENOSYS) {
            // A file system without the flag: a rename right after a look.
            if (fs::file_or_link_exists(to))
                fs::throw_system_error(EEXIST, to);
            err = rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        }
        if (err == 0)
            return;
        if (err != EXDEV)
            fs::throw_system_error(err, refused_by_store(err) ? directory_ : from);
    }
    // Another file system, or other names: a whole copy named in the store,
    // and only then the file goes from its place.
    struct stat made;
    const struct stat copied = copy_in(from, to, made);
    step("copy_named");
    take_away(from, copied, to, made);
}

struct stat quarantine_t::copy_in(const std::string& from, const std::string& to, struct stat& copy) const {
    struct stat st;
    const fileact::unique_fd_t in = open_regular(from, st);
    // The store's folder may be a link to a folder on a bigger disk.
    const fileact::unique_fd_t folder(open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        fs::throw_system_error(errno, directory_);
    copy = copy_whole_into(in.get(), st, folder.get(), pel_utils::base_name(to), from, directory_,
                           [this] { step("copy_piece_written"); });
    return st;
}

// The file copied leaves its place once its copy is in the store. Another
// file put at its place meanwhile stays, and so does the copy, the entry of
// what was asked for. A file that cannot be taken away keeps its place and
// the copy goes: the file is not stored twice.
void quarantine_t::take_away(const std::string& from, const struct stat& copied, const std::string& to,
                             const struct stat& copy) const {
    struct stat now;
    if (lstat(from.c_str(), &now) != 0)
        return;
    if (!same_inode(now, copied)) {
        qu_alert(std::string(gettext("another file is at the place of the file stored: ")) +
                 pel_utils::display_path(from));
        return;
    }
    if (unlink(from.c_str()) == 0)
        return;
    const int err = errno;
    struct stat at_name;
    if (lstat(to.c_str(), &at_name) == 0 && same_inode(at_name, copy))
        unlink(to.c_str());
    fs::throw_system_error(err, from);
}

// An earlier store of this file named its whole copy `earlier` and ended
// before the file left its place: the copy is the file's entry (it holds
// the file's bytes, and its information names the file's place), and the
// file goes.
bool quarantine_t::finish_earlier_store(qu_file_t& file, const std::string& earlier) const {
    if (earlier.empty() || pel_utils::dir_name(earlier) != directory_)
        return false;
    try {
        struct stat st, entry;
        const fileact::unique_fd_t in = open_regular(file.current_path, st);
        const fileact::unique_fd_t stored = open_regular(earlier, entry);
        if (same_inode(st, entry) || st.st_size != entry.st_size || st.st_mtim.tv_sec != entry.st_mtim.tv_sec ||
            st.st_mtim.tv_nsec != entry.st_mtim.tv_nsec || !same_bytes(in.get(), stored.get()))
            return false;
        qu_file_t told;
        told.status.quarantine_name = earlier;
        told.set_info_from_file(told.get_info_file_name());
        if (told.status.original_name != file.status.original_name)
            return false;
        take_away(file.current_path, st, earlier, entry);
    } catch (const std::exception&) {
        return false;
    }
    file.current_path = earlier;
    file.status.quarantine_name = earlier;
    apply_store_rights(earlier);
    return true;
}

// An earlier store of this file ended before its copy had a name: its
// information, alone at the name, goes, and the name is free again.
void quarantine_t::drop_cut_store_info(const qu_file_t& file, const std::string& earlier) const {
    if (earlier.empty() || pel_utils::dir_name(earlier) != directory_)
        return;
    struct stat st;
    if (lstat(earlier.c_str(), &st) == 0 || errno != ENOENT)
        return;
    const std::string info = earlier + qu_info_suffix;
    try {
        qu_file_t told;
        told.status.quarantine_name = earlier;
        told.set_info_from_file(info);
        if (told.status.original_name != file.status.original_name || !told.status.process.empty() ||
            told.status.quarantine_name != earlier)
            return;
    } catch (const std::exception&) {
        return;
    }
    unlink(info.c_str());
}

void quarantine_t::make_backup(qu_file_t& file) {
    file.status.state = "temp";
    to_quarantine(file, true);
}

void quarantine_t::create_info_file(const qu_file_t& file) const {
    try {
        pel_utils::safe_write_file(file.get_info_file_name(), make_info_file_text(file.status), 0600);
    } catch (const boost::system::system_error& e) {
        throw boost::system::system_error(e.code(), std::string(gettext("cannot write information file")) + " " +
                                                        file.get_info_file_name());
    }
}

void quarantine_t::remove(qu_file_t& file) {
    if (file.current_path.empty())
        throw std::invalid_argument(gettext("the file was already removed from the quarantine: ") +
                                    file.status.quarantine_name);
    // The information goes first. An end of the program right after it
    // leaves the stored file listed, of unknown origin, to be removed again;
    // the other way round it would leave information that nothing lists,
    // which a later file of the same name would be shown with. A folder of
    // that name is no information file: it is left as it is.
    const std::string info = file.get_info_file_name();
    // As it is, to be put back should the file stay: the record may hold
    // only part of it, and written from the record it would say other
    // things (a date where it gave none).
    std::string info_text;
    bool info_read = false;
    try {
        info_read = pel_utils::read_file_capped(info, info_file_cap, info_text);
    } catch (const std::exception&) {
    }
    const bool had_info = unlink(info.c_str()) == 0;
    if (!had_info && errno != ENOENT && errno != EISDIR)
        fs::throw_system_error(errno, info);
    step("remove_halfway");
    try {
        fs::remove(file.current_path);
    } catch (...) {
        // The file stays: so does what is known of it.
        if (had_info) {
            try {
                if (info_read)
                    pel_utils::safe_write_file(info, info_text, 0600);
                else
                    create_info_file(file);
            } catch (const std::exception& e) {
                qu_alert(e.what());
            }
        }
        throw;
    }
    file.current_path.clear();
}

quarantine_t::file_list_t quarantine_t::get_file_list() const {
    file_list_t files;
    std::vector<std::string> paths;
    try {
        paths = fs::get_file_list(directory_);
    } catch (const std::exception& e) {
        qu_alert(e.what());
        return files;
    }
    for (const auto& path : paths) {
        if (qu_name_kind(path) != qu_name_kind_t::entry || fs::directory_exists(path))
            continue;
        try {
            files.push_back(boost::make_shared<qu_file_t>(path, true));
        } catch (const std::exception& e) {
            qu_alert(std::string(gettext("skipping ")) + path + " - " + e.what());
        }
    }
    std::sort(files.begin(), files.end(),
              [](const boost::shared_ptr<qu_file_t>& a, const boost::shared_ptr<qu_file_t>& b) {
                  return a->current_path < b->current_path;
              });
    return files;
}

} // namespace pel
