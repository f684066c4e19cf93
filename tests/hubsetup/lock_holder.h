#pragma once
// A second process that holds a lock on a file until released: a write lock
// of root's, or a read lock of another user's, who needs no more than to
// read the file.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "single_threaded.h"

namespace hubsetup_test {

class lock_holder_t {
public:
    explicit lock_holder_t(const std::string& path, short type = F_WRLCK, uid_t as = 0) {
        kavex_test::wait_until_single_threaded();
        int ready[2];
        if (pipe(ready) != 0 || pipe(hold_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only system calls until the end: the child runs no test code.
            ::close(ready[0]);
            ::close(hold_[1]);
            if (as != 0 && (::setgid(as) != 0 || ::setuid(as) != 0))
                _exit(3);
            // Made only when missing: where the system protects files in
            // /tmp, even root may not open another user's with O_CREAT.
            int fd = ::open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
            if (fd < 0 && type != F_RDLCK)
                fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
            struct flock l;
            std::memset(&l, 0, sizeof l);
            l.l_type = type;
            l.l_whence = SEEK_SET;
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &l) == 0;
            if (::write(ready[1], &ok, 1) != 1)
                _exit(3);
            char c;
            while (::read(hold_[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        ::close(ready[1]);
        ::close(hold_[0]);
        char ok = 0;
        locked_ = ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~lock_holder_t() { release(); }
    lock_holder_t(const lock_holder_t&) = delete;
    lock_holder_t& operator=(const lock_holder_t&) = delete;

    bool locked() const { return locked_; }
    void release() {
        if (pid_ <= 0)
            return;
        ::close(hold_[1]);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int hold_[2] = {-1, -1};
    bool locked_ = false;
};

} // namespace hubsetup_test
