#pragma once
// Mount points of the running system by kind, read from the output of
// "mount" each time they are asked for. A missing source gives no paths.
#include <string>
#include <vector>

namespace pel {

std::vector<std::string> local_mount_points();
std::vector<std::string> remote_mount_points();

// Mount points, other than "/", of local file systems on removable devices.
// `sys_block` holds a directory per block device with its "removable" flag
// file and `dev_dir` the device nodes; both stand in for the system's in
// tests.
std::vector<std::string> removable_mount_points(const std::string& sys_block = "/sys/block",
                                                const std::string& dev_dir = "/dev");

} // namespace pel
