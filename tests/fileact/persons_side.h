#pragma once
// What a process of the person's (an ordinary user, uid 65534) does beside
// root's program in the tests: opens files, holds one open for writing and
// writes through it later, and watches a folder of theirs, trying to open
// each file in it at every change root's program makes to a file.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fileact_fixture.h"

namespace fileact_test {

// Runs `act` in a child process that is the person's alone; whether it
// returned true.
inline bool as_person(const std::function<bool()>& act) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(person) != 0 || ::setuid(person) != 0)
            _exit(2);
        _exit(act() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool person_opens(const std::string& path, int flags) {
    return as_person([&path, flags] {
        const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 && ::close(fd) == 0;
    });
}

// A process of the person's holding a file open for writing from its
// start, which writes through that descriptor when told.
class held_by_person_t {
public:
    explicit held_by_person_t(const std::string& path) {
        int opened[2], told[2];
        if (::pipe(opened) != 0 || ::pipe(told) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(opened[0]);
            ::close(told[1]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(person) != 0 || ::setuid(person) != 0)
                _exit(2);
            const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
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

// A process of the person's that, at each change root's program reports
// (the test's stepping program with KAVEX_TEST_CHANGES), tries to open for
// reading every file in a folder of theirs that is not their own. Its
// descriptors are closed on exec and held by no other process of the
// test's that outlives root's program: the watcher ends when root's program
// and the test have closed theirs.
class watcher_t {
public:
    explicit watcher_t(const std::string& folder) {
        int changes[2], looked[2];
        if (::pipe2(changes, O_CLOEXEC) != 0 || ::pipe2(looked, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(changes[1]);
            ::close(looked[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(person) != 0 || ::setuid(person) != 0)
                _exit(255);
            int looks = 0;
            bool opened = false;
            char byte;
            while (::read(changes[0], &byte, 1) == 1) {
                ++looks;
                opened = open_any_not_own(folder) || opened;
                if (::write(looked[1], &byte, 1) != 1)
                    break;
            }
            _exit(opened ? 255 : std::min(looks, 200));
        }
        ::close(changes[0]);
        ::close(looked[1]);
        changes_ = changes[1];
        looked_ = looked[0];
    }
    ~watcher_t() {
        done();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    watcher_t(const watcher_t&) = delete;
    watcher_t& operator=(const watcher_t&) = delete;

    // The environment root's stepping program is run with, and the
    // descriptors it keeps (see run_stepping).
    std::string env() const { return "KAVEX_TEST_CHANGES=" + std::to_string(changes_) + "," + std::to_string(looked_); }
    std::vector<int> kept() const { return {changes_, looked_}; }
    // Once root's program has ended: how many changes the watcher looked at,
    // or -1 when it opened a file that is not the person's.
    int looks() {
        done();
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status))
            return -2;
        pid_ = -1;
        return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
    }

private:
    static bool open_any_not_own(const std::string& folder) {
        bool opened = false;
        DIR* dir = ::opendir(folder.c_str());
        while (const dirent* e = dir ? ::readdir(dir) : nullptr) {
            const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat st;
            if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != person)
                opened = true;
            if (fd >= 0)
                ::close(fd);
        }
        if (dir)
            ::closedir(dir);
        return opened;
    }
    void done() {
        for (int* fd : {&changes_, &looked_})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    pid_t pid_ = -1;
    int changes_ = -1;
    int looked_ = -1;
};

} // namespace fileact_test
