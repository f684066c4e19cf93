#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/kill.h"
#include "base/pel_error.h"
#include "base/pid_file.h"
#include "file_util.h"
#include "temp_dir.h"

namespace {

// A second process that takes the pid-file lock and holds it until release().
class lock_holder_t {
public:
    explicit lock_holder_t(const std::string& path) {
        int ready[2];
        EXPECT_EQ(0, pipe(ready));
        EXPECT_EQ(0, pipe(hold_));
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(hold_[1]);
            char ok = 1;
            try {
                pel_utils::create_pid_file(path);
            } catch (...) {
                ok = 0;
            }
            if (write(ready[1], &ok, 1) != 1)
                _exit(3);
            char c;
            while (read(hold_[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold_[0]);
        char ok = 0;
        locked_ = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    ~lock_holder_t() { release(); }
    bool locked() const { return locked_; }
    pid_t pid() const { return pid_; }
    void release() {
        if (pid_ <= 0)
            return;
        close(hold_[1]);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int hold_[2] = {-1, -1};
    bool locked_ = false;
};

std::string pid_line(pid_t pid) { return std::to_string(pid) + "\n"; }

// The text of the error thrown by f, "" when nothing is thrown.
template <typename F>
std::string error_text(F f, int* err = nullptr) {
    try {
        f();
    } catch (const pel::pel_error_t& e) {
        if (err)
            *err = e.error_number();
        return e.str();
    }
    return "";
}

} // namespace

TEST(PidFile, ASecondProcessIsRefusedAndLeavesThePidAlone) {
    temp_dir_t tmp;
    const std::string path = tmp / ".kavex-pel.pid";
    lock_holder_t first(path);
    ASSERT_TRUE(first.locked());
    EXPECT_TRUE(pel_utils::file_already_locked(path));
    EXPECT_EQ(pid_line(first.pid()), read_text(path));

    EXPECT_EQ("cannot lock pid-file " + path, error_text([&] { pel_utils::create_pid_file(path); }));
    EXPECT_EQ(pid_line(first.pid()), read_text(path)); // the running instance's pid is intact

    first.release();
    EXPECT_FALSE(pel_utils::file_already_locked(path));
    lock_holder_t second(path);
    EXPECT_TRUE(second.locked());
    EXPECT_EQ(pid_line(second.pid()), read_text(path));
}

// Taking the lock is the single-instance test itself: of two processes that
// try at the same moment exactly one gets it, and the other is told so, not
// failed.
TEST(PidFile, TakingTheLockTellsWhetherAnotherProcessHoldsIt) {
    temp_dir_t tmp;
    const std::string path = tmp / ".kavex-pel.pid";
    lock_holder_t first(path);
    ASSERT_TRUE(first.locked());
    EXPECT_FALSE(pel_utils::lock_pid_file(path));
    EXPECT_EQ(pid_line(first.pid()), read_text(path));
    first.release();
    EXPECT_TRUE(pel_utils::lock_pid_file(path));
    EXPECT_EQ(pid_line(getpid()), read_text(path));
    EXPECT_EQ("cannot open pid-file for writing " + (tmp / "no/such/pid"),
              error_text([&] { pel_utils::lock_pid_file(tmp / "no/such/pid"); }));
}

TEST(PidFile, ALongerOldPidLeavesNoDigitsBehind) {
    temp_dir_t tmp;
    const std::string path = tmp / "pid";
    write_text(path, "123456789012345\n");
    lock_holder_t holder(path);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(pid_line(holder.pid()), read_text(path));
}

TEST(PidFile, OpenFailures) {
    temp_dir_t tmp;
    const std::string target = tmp / "precious";
    write_text(target, "keep me");
    ASSERT_EQ(0, symlink(target.c_str(), (tmp / "link").c_str()));
    struct {
        std::string path;
        int err;
    } cases[] = {
        {tmp / "link", ELOOP}, // never through a symbolic link
        {tmp / "no/such/pid", ENOENT},
    };
    for (const auto& c : cases) {
        int err = 0;
        EXPECT_EQ("cannot open pid-file for writing " + c.path,
                  error_text([&] { pel_utils::create_pid_file(c.path); }, &err));
        EXPECT_EQ(c.err, err) << c.path;
    }
    EXPECT_EQ("keep me", read_text(target));
}

TEST(PidFile, OwnLockAndMissingFileAreNotLockedByAnother) {
    temp_dir_t tmp;
    EXPECT_FALSE(pel_utils::file_already_locked(tmp / "missing"));
    write_text(tmp / "unlocked", "1\n");
    EXPECT_FALSE(pel_utils::file_already_locked(tmp / "unlocked"));
    const std::string own = tmp / "own";
    pel_utils::create_pid_file(own);
    EXPECT_EQ(pid_line(getpid()), read_text(own));
    EXPECT_FALSE(pel_utils::file_already_locked(own));
    for (const std::string& path : {tmp / "missing", tmp / "unlocked", own})
        EXPECT_EQ(0, pel_utils::file_lock_holder(path)) << path;
}

TEST(PidFile, TheLockHolderIsTheProcessThatHoldsIt) {
    temp_dir_t tmp;
    const std::string path = tmp / "held.pid";
    lock_holder_t holder(path);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(holder.pid(), pel_utils::file_lock_holder(path));
    // Whatever the file says: the kernel names the holder.
    write_text(path, "12345\n");
    EXPECT_EQ(holder.pid(), pel_utils::file_lock_holder(path));
    holder.release();
    EXPECT_EQ(0, pel_utils::file_lock_holder(path));
}

// Lock files lie where others may plant things: a FIFO must not block the
// question (the open would wait for a writer for ever) and a link to a locked
// file must not be followed.
TEST(PidFile, AFifoOrALinkIsNotLocked) {
    temp_dir_t tmp;
    const std::string held = tmp / "held.pid";
    lock_holder_t holder(held);
    ASSERT_TRUE(holder.locked());
    const std::string fifo = tmp / "fifo", link = tmp / "link";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    ASSERT_EQ(0, symlink(held.c_str(), link.c_str()));
    for (const std::string& path : {fifo, link}) {
        EXPECT_FALSE(pel_utils::file_already_locked(path)) << path;
        EXPECT_EQ(0, pel_utils::file_lock_holder(path)) << path;
    }
    EXPECT_TRUE(pel_utils::file_already_locked(held));
}

TEST(Kill, RefusesZeroAndNegativePids) {
    // Signal 0 only tests: nothing would be delivered even if a pid got through.
    for (pid_t pid : {0, -1, -getpgrp(), -12345}) {
        errno = 0;
        EXPECT_EQ(-1, pel_utils::kill(pid, 0)) << pid;
        EXPECT_EQ(ESRCH, errno) << pid;
    }
}

TEST(Kill, SignalsAPositivePid) {
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    EXPECT_EQ(0, pel_utils::kill(child, SIGTERM));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGTERM, WTERMSIG(status));
    errno = 0;
    EXPECT_EQ(-1, pel_utils::kill(child, 0)); // gone and reaped
    EXPECT_EQ(ESRCH, errno);
}
