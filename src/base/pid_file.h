#pragma once
// The pid-file lock of the single-instance rule, and the test used on other
// programs' lock files.
#include <sys/types.h>

#include <string>

namespace pel_utils {

// Takes a write lock on path (created with mode 0644, never through a
// symbolic link) for the rest of the process's life and only then writes
// "<pid>\n" into it. False, with nothing written, when another process holds
// the lock: taking it is the test of whether another instance runs, so that
// of two processes that try at the same moment exactly one gets it. Throws
// pel::pel_error_t when the file cannot be opened or locked for any other
// reason.
bool lock_pid_file(const std::string& path);

// lock_pid_file for a process that must hold the lock: another holder is an
// error too ("cannot lock pid-file "); that holder's pid stays intact.
void create_pid_file(const std::string& path);

// Another process holds a write lock on path. A missing file, or one locked
// only by the calling process, gives false.
bool file_already_locked(const std::string& path);

// The pid of the process that holds a write lock on path, as the kernel
// reports it; 0 when no other process holds one or the file cannot be opened
// (and for a holder in another pid namespace, which cannot be told apart).
pid_t file_lock_holder(const std::string& path);

// file_lock_holder for a file already open (for reading at least): asked of
// the descriptor, the answer is about the file that was read, whatever is
// at its path by now.
pid_t file_lock_holder(int fd);

} // namespace pel_utils
