#pragma once
// The write lock on "/tmp/hubsetup.lock" that tells the main program the
// dialog is open. The file lies in a directory everyone may write and the
// dialog runs as root: it is never opened through a link, and it stands for
// the dialog only as a plain file, with one name, of root's (or of the user
// who runs the dialog by hand). Whatever else lies there is replaced where
// the system lets this run do so; a file of a dialog already open is left
// to it. The file is readable by everyone (the main program of any user
// reads it), so anybody may hold a read lock on it once it is free: such a
// file is replaced too, never waited for. A directory is moved aside, never
// removed or entered. The run that took the lock writes into the file what
// became of the settings, and leaves it behind when the lock is released,
// for the program that started the dialog to read.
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
    // Another dialog holds the lock: this run goes on beside it.
    bool other_dialog() const { return other_dialog_; }
    // Why the lock could not be had, when neither of the above: the
    // system's reason, with the path. Empty otherwise.
    const std::string& failure() const { return failure_; }

    // Puts `text` in the place of what the file holds, when this run holds
    // the lock; false when it could not be written (logged).
    bool write(const std::string& text);

private:
    // `blocked`: a file of this run's own that somebody holds a read lock
    // on, which no dialog does.
    enum outcome_t { taken, held, blocked, not_own };
    // Locks the file at the path, made if missing, when it is this run's own.
    outcome_t take_in_place();
    // Puts a locked file of this run's own in the place of whatever is there.
    void replace();
    // Puts the locked file at `temp` at the path; what lay there, if
    // anything, lies at `temp` afterwards. False with errno set.
    bool swap_in(const std::string& temp);
    // What a swap left at `temp`: a directory stays there, anything else
    // (which has no other name of this run's) goes.
    void set_aside(const std::string& temp);
    void fail(const std::string& what, int err);
    void hold(int fd);

    const char* path_;
    int fd_ = -1;
    bool owned_ = false;
    bool other_dialog_ = false;
    std::string failure_;
};

// Another process holds a lock on the file. False when it cannot be opened
// or is no plain file: whatever is planted there cannot block the dialog.
bool file_fcntl_locked(const char* path);

} // namespace hubsetup
