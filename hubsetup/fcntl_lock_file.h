#pragma once
// The write lock on "/tmp/hubsetup.lock" that tells the main program the
// dialog is open. The file lies in a directory everyone may write and the
// dialog runs as root: it is never opened through a link, and it stands for
// the dialog only as a plain file, with one name, of root's (or of the user
// who runs the dialog by hand). Whatever else lies there is replaced where
// the system lets this run do so; a file of a dialog already open is left
// to it. The run that took the lock writes into the file what became of the
// settings, and leaves it behind when the lock is released, for the program
// that started the dialog to read.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace hubsetup {

class fcntl_lock_file {
public:
    // `path` is not copied: it must live as long as the object.
    explicit fcntl_lock_file(const char* path);
    ~fcntl_lock_file();
    fcntl_lock_file(const fcntl_lock_file&) = delete;
    fcntl_lock_file& operator=(const fcntl_lock_file&) = delete;

    // This run holds the lock (and writes the file).
    bool owned() const { return owned_; }

    // Puts `text` in the place of what the file holds, when this run holds
    // the lock; false when it could not be written (logged).
    bool write(const std::string& text);

private:
    enum outcome_t { taken, held, not_own };
    // Locks the file at the path, made if missing, when it is this run's own.
    outcome_t take_in_place();
    // Puts a locked file of this run's own in the place of whatever is there.
    void replace();
    void hold(int fd);

    const char* path_;
    int fd_ = -1;
    bool owned_ = false;
};

// Another process holds a lock on the file. False when it cannot be opened
// or is no plain file: whatever is planted there cannot block the dialog.
bool file_fcntl_locked(const char* path);

} // namespace hubsetup
