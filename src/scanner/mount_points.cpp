/*
 * Turns the fs list from pel_utils::get_fs_list into mount-point paths, split into local and
 * remote. Removable mounts come from the block devices whose "removable" flag reads 1, matched by
 * device name against the local list.
 */
#include "scanner/mount_points.h"

#include <algorithm>
#include <fstream>

#include "base/fs_list.h"
#include "base/path_utils.h"

namespace pel {

namespace {

// "1" is true; "0", anything else and a file that cannot be read are false.
bool read_flag(const std::string& path) {
    // Extracting a bool accepts only "0" or "1", so any other text fails the stream and gives
    // false.
    std::ifstream in(path);
    bool flag = false;
    in >> flag;
    return in && flag;
}

} // namespace

std::vector<std::string> local_mount_points() {
    std::vector<std::string> out;
    for (const pel_utils::fs_desc_t& d : pel_utils::get_fs_list().local)
        out.push_back(d.mount_point);
    return out;
}

std::vector<std::string> remote_mount_points() {
    std::vector<std::string> out;
    for (const pel_utils::fs_desc_t& d : pel_utils::get_fs_list().remote)
        out.push_back(d.mount_point);
    return out;
}

std::vector<std::string> removable_mount_points(const std::string& sys_block, const std::string& dev_dir) {
    // A removable device and its partitions, any of which may be mounted.
    std::vector<std::string> devices;
    // For "sdb" flagged 1, "/dev/sdb" is kept along with every node the glob "/dev/sdb*" finds,
    // such as "/dev/sdb1".
    for (const std::string& flag_file : pel_utils::glob(sys_block + "/*/removable", 0)) {
        if (!read_flag(flag_file))
            continue;
        const std::string device = dev_dir + "/" + pel_utils::base_name(pel_utils::dir_name(flag_file));
        devices.push_back(device);
        for (const std::string& node : pel_utils::glob(device + "*", 0))
            devices.push_back(node);
    }
    std::vector<std::string> out;
    // With no removable device the fs list is never read.
    if (devices.empty())
        return out;
    for (const pel_utils::fs_desc_t& d : pel_utils::get_fs_list().local)
        if (d.mount_point != "/" && std::find(devices.begin(), devices.end(), d.device) != devices.end())
            out.push_back(d.mount_point);
    return out;
}

} // namespace pel
