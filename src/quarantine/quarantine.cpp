#include "quarantine/quarantine.h"

#include <fcntl.h>
#include <libintl.h>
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
    // A name held by anything at all is taken; only an entry of the same
    // original path (a regular file) may be replaced.
    for (unsigned long counter = 1; fs::file_or_link_exists(candidate); ++counter) {
        try {
            const qu_file_t existing(candidate, true);
            if (existing.status.original_name == file.status.original_name &&
                (file.status.state != "temp" || existing.status.state == "temp"))
                break;
        } catch (const std::exception&) {
            // A folder, a link, a fifo: never ours to replace.
        }
        candidate = base + "(" + std::to_string(counter) + ")";
    }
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
    // never lacks it, and an orphan information file is never listed.
    create_info_file(incoming);
    step("info_written");
    bool placing = false;
    try {
        // Only an older entry of the same original path holds this name.
        // unlink, never a recursive removal: should a folder have been put
        // at the name since it was chosen, it stays, and so does its tree.
        if (unlink(target.c_str()) != 0 && errno != ENOENT)
            fs::throw_system_error(errno, target);
        step("old_removed");
        placing = true;
        if (copy)
            fs::copy_file(file.current_path, target);
        else
            fs::move_file(file.current_path, target);
        step("moved");
    } catch (...) {
        // A move across file systems can fail after its copy is complete;
        // while the file is still at its own place that copy goes too.
        if (placing && fs::file_or_link_exists(file.current_path))
            unlink(target.c_str());
        if (!fs::file_or_link_exists(target))
            unlink(incoming.get_info_file_name().c_str());
        throw;
    }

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
    fs::remove(file.current_path);
    file.current_path.clear();
    fs::remove(file.get_info_file_name());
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
