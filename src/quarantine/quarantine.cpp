#include "quarantine/quarantine.h"

#include <fcntl.h>
#include <libintl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "base/errno_text.h"
#include "base/fs.h"
#include "base/fs_error.h"
#include "base/path_utils.h"
#include "base/safe_write.h"
#include "base/staged_cue.h"
#include "quarantine/info_file_text.h"
#include "quarantine/qu_directory.h"
#include "quarantine/qu_diagnostics.h"

namespace pel {

namespace {

const char* const info_suffix = "__file_info";
// What safe_write_file puts after the name of the file it writes.
const char* const temp_suffix = ".tmp.";
const std::string::size_type temp_random_length = 6;
const uint32_t unchanged = static_cast<uint32_t>(-1);

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An information file being written, left behind if the writer died.
bool is_info_temp_name(const std::string& name) {
    const std::string marker = std::string(info_suffix) + temp_suffix;
    const std::string::size_type pos = name.rfind(marker);
    return pos != std::string::npos && name.size() - (pos + marker.size()) == temp_random_length;
}

// Moves the file to the name chosen for it in the store, never over
// anything: another program writing into the store may have put a file
// there since. On a failure nothing of it is left at the name.
void move_in(const std::string& from, const std::string& to) {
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
        fs::throw_system_error(err, from);
    // Another file system: a copy that replaces nothing, then the file goes
    // from its place, or the copy goes again.
    fs::copy_file(from, to);
    if (unlink(from.c_str()) != 0) {
        err = errno;
        unlink(to.c_str());
        fs::throw_system_error(err, from);
    }
}

} // namespace

quarantine_t::quarantine_t(const std::string& directory, uint32_t mode, uint32_t uid, uint32_t gid)
    : directory_(directory), mode_(mode), uid_(uid), gid_(gid) {}

bool quarantine_t::is_info_file_name(const std::string& name) { return ends_with(name, info_suffix); }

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
               fs::file_or_link_exists(path + info_suffix);
    };
    for (unsigned long counter = 1; taken(candidate); ++counter)
        candidate = base + "(" + std::to_string(counter) + ")";
    return candidate;
}

void quarantine_t::apply_store_rights(const std::string& path) const {
    // The stored file itself: a link put at its name is not followed to
    // whatever file it names.
    if (mode_ != unchanged && fchmodat(AT_FDCWD, path.c_str(), mode_, AT_SYMLINK_NOFOLLOW) != 0)
        qu_alert(std::string(gettext("cannot perform 'chmod' for ")) + path + " - " + pel_utils::errno_text(errno));
    if ((uid_ != unchanged || gid_ != unchanged) && lchown(path.c_str(), uid_, gid_) != 0)
        qu_alert(std::string(gettext("cannot perform 'chown' for ")) + path + " - " + pel_utils::errno_text(errno));
}

void quarantine_t::to_quarantine(qu_file_t& file, bool copy,
                                 const std::function<void(const std::string&)>& before_placing) {
    if (file.status.original_name.empty())
        throw std::invalid_argument(gettext("unknown original name"));
    if (file.current_path.empty() || file.current_path == file.status.quarantine_name)
        throw std::invalid_argument(gettext("the file is already in the quarantine: ") + file.current_path);

    make_quarantine_dir(directory_);

    const std::string target = choose_name(file);
    if (before_placing)
        before_placing(target);
    qu_file_t incoming(file);
    incoming.status.quarantine_name = target;

    // The information comes first: whatever happens next, a stored file
    // never lacks it; information left without its file is never listed,
    // and the next start drops it.
    create_info_file(incoming);
    const boost::optional<qu_entry_id_t> info = qu_entry_id_t::at(incoming.get_info_file_name());
    step("info_written");
    try {
        if (copy)
            fs::copy_file(file.current_path, target);
        else
            move_in(file.current_path, target);
    } catch (...) {
        // Nothing of ours lies at the name: our information goes, unless
        // another program has put its own there since.
        if (info && qu_entry_id_t::at(incoming.get_info_file_name()) == info)
            unlink(incoming.get_info_file_name().c_str());
        throw;
    }
    step("moved");

    if (!copy)
        file.current_path = target;
    file.status.quarantine_name = target;
    apply_store_rights(target);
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
        const std::string name = pel_utils::base_name(path);
        if (is_info_file_name(name) || is_info_temp_name(name) || fs::directory_exists(path))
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
