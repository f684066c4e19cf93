#pragma once
// The write lock on "/tmp/hubsetup.lock" that tells the main program the
// dialog is open. The file lies in a directory everyone may write and the
// dialog runs as root: it is never opened through a link or as anything but
// a plain file of root's or the user's own, and only the run that took the
// lock removes it.
#include <sys/types.h>

namespace hubsetup {

class fcntl_lock_file {
public:
    // `path` is not copied: it must live as long as the object.
    explicit fcntl_lock_file(const char* path);
    ~fcntl_lock_file();
    fcntl_lock_file(const fcntl_lock_file&) = delete;
    fcntl_lock_file& operator=(const fcntl_lock_file&) = delete;

    // This run holds the lock (and will remove the file).
    bool owned() const { return owned_; }

private:
    const char* path_;
    int fd_ = -1;
    bool owned_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// Another process holds a lock on the file. False when it cannot be opened
// or is no plain file: whatever is planted there cannot block the dialog.
bool file_fcntl_locked(const char* path);

} // namespace hubsetup
