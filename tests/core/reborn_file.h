#pragma once
// A file put at the inode the removal of another freed, as a racer does to
// be taken for the removed file: ext4 gives a new file the lowest free
// inode of its folder's group, and the new one gets the removed file's time
// of change too.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace app_test {

// Removes the file and writes the text at its path, at the inode the
// removal freed, with the removed file's time of change: argv of python3
// after "-c". ext4 gives a new file the lowest free inode of its folder's
// group, so the freed one comes again at once, unless inodes below it are
// free too (other programs' files removed meanwhile): the tries keep their
// empty files aside until the freed inode comes, each going further up. An
// inode above it means another program's new file took it first; the files
// aside are given back, and the tries go on, a little apart, until that
// file goes, for a while that only bounds a failure.
const char* const reborn = R"py(import os, sys, time
text, f = sys.argv[1].encode(), sys.argv[2]
old = os.lstat(f)
os.unlink(f)
aside = []
tries = 0
got = False
until = time.monotonic() + 120
while time.monotonic() < until:
    tries += 1
    name = f + ".aside" + str(tries)
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    ino = os.fstat(fd).st_ino
    if ino == old.st_ino:
        os.write(fd, text)
        os.close(fd)
        os.rename(name, f)
        os.utime(f, ns=(old.st_atime_ns, old.st_mtime_ns))
        got = True
        break
    os.close(fd)
    aside.append(name)
    if ino > old.st_ino or len(aside) >= 100000:
        for n in aside:
            os.unlink(n)
        aside = []
        time.sleep(0.01)
for n in aside:
    os.unlink(n)
if not got:
    sys.exit("inode %d never came back (%d tries)" % (old.st_ino, tries))
)py";

// Folders made in `dir` get block groups of their own, as folders at the
// top of the file system do, away from /tmp's, where the other tests and
// programs of the machine make and remove their files: a new file of
// theirs then seldom takes an inode one of ours frees. Where the file
// system has no such flag the reborn files only wait longer.
inline void spread_subfolders(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_TOPDIR_FL;
        (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

} // namespace app_test
