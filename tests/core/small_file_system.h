#pragma once
// A folder of the program's (~/.kavex) moved onto a small file system of its
// own, in a mount namespace this test program alone lives in (so that no
// mount outlives it, whatever happens): filled up, every write there fails
// for want of space; emptied, writes succeed again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "private_mounts.h"

namespace small_fs {

// The file that fills the file system up, in its top folder.
const char* const filler = "/filler";

// In a user namespace of its own, this test program may write any of its
// own folders, whatever their mode.
inline bool& in_user_namespace() {
    static bool in = false;
    return in;
}

// Mounts made from here on are this test program's alone.
inline bool private_mounts() { return app_test::private_mounts(in_user_namespace()); }

// The mount options of a small file system, and of one whose every inode is
// soon taken.
const char* const small_size = "size=4m,mode=0700";
const char* const few_inodes = "size=4m,nr_inodes=256,mode=0700";

// The folder `dir` moved onto a small file system, with what it held; false
// when none can be mounted.
inline bool on_small_file_system(const std::string& dir, const char* options = small_size) {
    if (!private_mounts())
        return false;
    const std::string before = dir + ".before";
    if (::rename(dir.c_str(), before.c_str()) != 0 || ::mkdir(dir.c_str(), 0700) != 0)
        return false;
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) {
        ::rmdir(dir.c_str());
        ::rename(before.c_str(), dir.c_str());
        return false;
    }
    std::filesystem::copy(before, dir, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(before);
    return true;
}

// Writes the filler into `dir` until no space is left.
inline void fill_up(const std::string& dir) {
    const int fd = ::open((dir + filler).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_LE(0, fd) << std::strerror(errno);
    const std::string block(1 << 16, 'f');
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0)
            break;
    }
    const int err = errno;
    ::close(fd);
    ASSERT_EQ(ENOSPC, err);
}

// Takes the filler away: there is room again.
inline void make_room(const std::string& dir) { ASSERT_EQ(0, ::unlink((dir + filler).c_str())); }

// Takes every free inode of the file system `dir` is on (one of few_inodes)
// with empty files beside the filler's name, until none is left.
inline void take_every_inode(const std::string& dir) {
    for (int i = 0;; ++i) {
        const int fd =
            ::open((dir + filler + "." + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            ASSERT_EQ(ENOSPC, errno) << std::strerror(errno);
            return;
        }
        ::close(fd);
    }
}

// Gives them back.
inline void give_inodes_back(const std::string& dir) {
    for (int i = 0; ::unlink((dir + filler + "." + std::to_string(i)).c_str()) == 0; ++i) {
    }
}

// Takes a file system mounted by on_small_file_system away at the end of a
// test, before the folder it lies on goes: declared after that folder's
// owner.
class unmount_t {
public:
    unmount_t() = default;
    unmount_t(const unmount_t&) = delete;
    unmount_t& operator=(const unmount_t&) = delete;
    ~unmount_t() {
        if (!mounted.empty())
            ::umount2(mounted.c_str(), MNT_DETACH);
    }

    // Where the file system is, "" while there is none.
    std::string mounted;
};

} // namespace small_fs
