#pragma once
// Disks a test makes up, listed in a partition table the program reads in
// place of the kernel's while this lives (a staged build reads the one
// disk_utils::staged_table_variable names; children forked meanwhile inherit
// it): the test sees its own disks, whatever the machine has attached, and no
// real disk is ever within its reach. Each disk is a file in a folder of its
// own under /dev/shm, whose path begins with "/dev" as a device's does; the
// table lists a loop device first, as a machine with a mounted image or a
// snap does (one no machine has, so that nothing opens a real one), and a
// partition after each disk.
#include <sys/stat.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/disk_utils.h"
#include "base/env_guard.h"
#include "base/temp_dir.h"

class made_up_disks_t {
public:
    // One disk of this name and content.
    made_up_disks_t(const std::string& name, const std::string& content)
        : made_up_disks_t(std::vector<std::pair<std::string, std::string>>{{name, content}}) {}
    // Disks of these names and contents, listed in this order.
    explicit made_up_disks_t(const std::vector<std::pair<std::string, std::string>>& disks) : folder_("/dev/shm") {
        // Readable by the ordinary user a test may run the program as.
        ::chmod(folder_.path().c_str(), 0755);
        std::string table = "major minor  #blocks  name\n\n   7        0     102400 " + loop_path().substr(5) + "\n";
        unsigned minor = 0;
        for (const auto& disk : disks) {
            folder_.write(disk.first, disk.second);
            const std::string name = path(disk.first).substr(5); // after "/dev/"
            table += "   8 " + std::to_string(minor) + " " + std::to_string(disk.second.size() / 1024 + 1) + " " +
                     name + "\n";
            table += "   8 " + std::to_string(minor + 1) + " 1 " + name + "1\n";
            minor += 16;
        }
        table_ = folder_.write("partitions", table);
        env_.set(pel::disk_utils::staged_table_variable, table_);
    }
    made_up_disks_t(const made_up_disks_t&) = delete;
    made_up_disks_t& operator=(const made_up_disks_t&) = delete;

    // The loop device the table lists first.
    static std::string loop_path() { return "/dev/loop-made-up0"; }
    // The device path of the disk of that name.
    std::string path(const std::string& name) const { return folder_.path() + "/" + name; }
    const std::string& table() const { return table_; }

private:
    temp_dir_t folder_;
    std::string table_;
    env_guard_t env_;
};
