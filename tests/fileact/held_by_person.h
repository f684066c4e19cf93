#pragma once
// A file the person (uid 65534) holds open for writing in a process of
// theirs while root's program acts, and writes through later.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "fileact_fixture.h"

namespace fileact_test {
// A process of the person's holding a file open for writing from its
// start (or with other `flags`: O_PATH holds a file the person may not
// read), which writes through that descriptor when told.
class held_by_person_t {
public:
    explicit held_by_person_t(const std::string& path, int flags = O_RDWR) {
        int opened[2], told[2];
        if (::pipe(opened) != 0 || ::pipe(told) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(opened[0]);
            ::close(told[1]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(person) != 0 || ::setuid(person) != 0)
                _exit(2);
            const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
            const char ok = fd >= 0 ? 'y' : 'n';
            if (::write(opened[1], &ok, 1) != 1 || fd < 0)
                _exit(1);
            char byte;
            if (::read(told[0], &byte, 1) != 1)
                _exit(1);
            const std::string text = "the person's own text\n";
            _exit(::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) ? 0 : 1);
        }
        ::close(opened[1]);
        ::close(told[0]);
        told_ = told[1];
        char ok = 'n';
        holds_ = ::read(opened[0], &ok, 1) == 1 && ok == 'y';
        ::close(opened[0]);
    }
    ~held_by_person_t() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (told_ >= 0)
            ::close(told_);
    }
    held_by_person_t(const held_by_person_t&) = delete;
    held_by_person_t& operator=(const held_by_person_t&) = delete;

    bool holds() const { return holds_; }
    // Writes through the held descriptor; whether the write went through.
    bool write_through() {
        const char byte = 'w';
        if (::write(told_, &byte, 1) != 1)
            return false;
        int status = 0;
        const bool wrote = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return wrote;
    }

private:
    pid_t pid_ = -1;
    int told_ = -1;
    bool holds_ = false;
};

} // namespace fileact_test
