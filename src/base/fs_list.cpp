/*
 * Runs mount, splits its output into local, special and remote file systems, and tests paths
 * against the remote mount points. A thread-local pointer to the reading of the outermost live
 * fs_list_scope_t lets every get_fs_list call inside that scope reuse one run; outside a scope
 * each call runs mount again.
 */
#include "base/fs_list.h"

#include <algorithm>

#include <boost/regex.hpp>

#include "base/pel_system.h"
#include "base/path_selector.h"

namespace pel_utils {

namespace {

bool is_special_type(const std::string& type) {
    static const char* const special[] = {
        "autofs", "none",  "proc",  "subfs",  "kernelfs", "ignore",
        "tmpfs",  "sysfs", "usbfs", "devpts", "fusectl",  "vmblock",
    };
    return std::find(std::begin(special), std::end(special), type) != std::end(special);
}

} // namespace

fs_list_t parse_fs_list(const std::string& mount_output) {
    // With greedy groups, "/dev/sda1 on /home type ext4 (rw)" gives device "/dev/sda1", mount
    // point "/home" and type "ext4".
    static const boost::regex line_re("(.*) on (.*) type (.*) .*", boost::regex::perl);
    fs_list_t list;
    std::string::size_type start = 0;
    while (start < mount_output.size()) {
        std::string::size_type end = mount_output.find('\n', start);
        if (end == std::string::npos)
            end = mount_output.size();
        const std::string line = mount_output.substr(start, end - start);
        // Steps past the newline; a last line without one ends the loop at the end of the string.
        start = end + 1;
        boost::smatch m;
        try {
            if (line.empty() || !boost::regex_search(line, m, line_re))
                continue;
        } catch (const std::runtime_error&) {
            continue; // a line too tangled for the matcher is no mount line of ours
        }
        fs_desc_t d;
        d.device = m[1];
        d.mount_point = m[2];
        d.type = m[3];
        // Remote is tested first, so "srv:/export" is remote even though it does not begin with
        // '/'; "tmpfs on /run type tmpfs" is special.
        if (d.device.find(':') != std::string::npos || d.type == "smbfs" || d.type == "cifs")
            list.remote.push_back(d);
        else if (is_special_type(d.type) || d.device.empty() || d.device[0] != '/')
            list.special.push_back(d);
        else
            list.local.push_back(d);
    }
    return list;
}

struct fs_list_scope_t::reading_t {
    bool taken = false;
    fs_list_t list;
};

thread_local fs_list_scope_t::reading_t* fs_list_scope_t::current_ = nullptr;

namespace {

fs_list_t read_fs_list() {
    // Found in PATH; a mount that cannot be run, or does not answer in
    // time, gives no output.
    std::string err;
    return parse_fs_list(pel::get_local_output("mount", {"mount"}, err));
}

} // namespace

// Only a scope made while none is live on this thread owns a reading; inner scopes keep own_ null
// and share the outer one's.
fs_list_scope_t::fs_list_scope_t() : own_(current_ ? nullptr : new reading_t) {
    if (own_)
        current_ = own_;
}

fs_list_scope_t::~fs_list_scope_t() {
    if (!own_)
        return;
    // Cleared before the delete so that no later get() reaches the freed reading.
    current_ = nullptr;
    delete own_;
}

fs_list_t fs_list_scope_t::get() {
    if (!current_)
        return read_fs_list();
    if (!current_->taken) {
        // taken is set only after the read succeeds, so a read that throws leaves the scope empty
        // and the next call tries again.
        current_->list = read_fs_list();
        current_->taken = true;
    }
    return current_->list;
}

fs_list_t get_fs_list() { return fs_list_scope_t::get(); }

std::vector<std::string> get_remote_paths() {
    std::vector<std::string> out;
    for (const fs_desc_t& d : get_fs_list().remote)
        out.push_back(d.mount_point);
    return out;
}

std::vector<std::string> get_selected_remote_paths(const std::vector<std::string>& paths) {
    pel::path_selector_templ<std::vector> remote;
    remote.add_pathes(get_remote_paths());
    std::vector<std::string> out;
    for (const std::string& p : paths)
        if (remote.already_contain(p))
            out.push_back(p);
    return out;
}

} // namespace pel_utils
