#pragma once
// Lock files in a folder where everyone may write (the agent configuration
// dialog's, in /tmp): anyone can make a file there and lock it for as long
// as they like, so only some stand for a program of root's or of the user's.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace pel_utils {

// The file stands for a program of root's or of `user`'s: a plain file with
// one name that root or `user` owns.
bool owned_lock_file(const struct stat& st, uid_t user);

// Another process holds a write lock on path, and path is such a file. It is
// looked at without following a link or blocking on a FIFO; a missing file
// gives false.
bool owned_file_locked(const std::string& path, uid_t user);

// Something lies at path that keeps a program run as root from putting its
// lock file there unseen by others: anything but a plain file of root's
// with one name that nobody else may write and that nobody holds a lock on.
// Nothing at all gives false. Looked at without following a link or
// blocking on a FIFO.
bool root_lock_place_taken(const std::string& path);

} // namespace pel_utils
