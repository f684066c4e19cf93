#include "scanner/path_list.h"

#include "base/disk_utils.h"
#include "base/path_utils.h"
#include "base/path_selector.h"
#include "scanner/mount_points.h"

namespace pel {

path_list_t::path_list_t(const std::string& name, list_type_t type) : name_(name), type_(type) {}

std::vector<std::string> path_list_t::list() {
    fill_stores();
    return paths_;
}

const std::vector<std::string>& path_list_t::excludes() {
    fill_stores();
    return excluded_;
}

void path_list_t::fill_stores() {
    // Computing a list runs "mount" or reads /sys and /proc; trees read the
    // lists many times while they redraw.
    const time_t now = ::time(nullptr);
    if (now < last_refresh_ + 1)
        return;
    last_refresh_ = now;
    switch (type_) {
    case fixed:
        break;
    case glob:
        expand_globs();
        break;
    case local_mounts:
        paths_ = local_mount_points();
        break;
    case remote_mounts:
        paths_ = remote_mount_points();
        break;
    case removable:
        paths_ = removable_mount_points();
        break;
    case disks:
        paths_ = disk_utils::get_stored_disks();
        break;
    }
}

// The matches replace the patterns, so later refreshes only drop what has
// gone; they find nothing new.
void path_list_t::expand_globs() {
    path_selector_templ<std::vector> found;
    for (const std::string& pattern : paths_)
        for (const std::string& match : pel_utils::glob(pattern, 0))
            found.add_path(match);
    paths_ = found.get_store();
}

} // namespace pel
