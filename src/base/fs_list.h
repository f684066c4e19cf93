#pragma once
// The mounted file systems, grouped as local, special and remote, and the
// test for paths on remote file systems.
#include <string>
#include <vector>

namespace pel_utils {

struct fs_desc_t {
    std::string device; // the mounted source
    std::string type;   // the file-system type
    std::string mount_point;
};

struct fs_list_t {
    std::vector<fs_desc_t> local;
    std::vector<fs_desc_t> special;
    std::vector<fs_desc_t> remote;
};

// Groups the lines "<device> on <mount point> type <type> <options>" of the
// output of mount; other lines are skipped. Remote: the device holds ':' or
// the type is smbfs or cifs; special: a pseudo file-system type or a device
// not beginning with '/'; local: the rest.
fs_list_t parse_fs_list(const std::string& mount_output);

// Runs "mount" (found in PATH, no shell) and groups its output; a failure
// to start it passes the runner's exception on.
fs_list_t get_fs_list();

// The mount points of the remote group, in mount order.
std::vector<std::string> get_remote_paths();

// The members of paths, in their order, that are a remote mount point or
// lie beneath one.
std::vector<std::string> get_selected_remote_paths(const std::vector<std::string>& paths);

} // namespace pel_utils
