#pragma once
// A folder of the person's (uid 65534) watched by a process of theirs while
// root's program writes in it.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fileact_fixture.h"

namespace fileact_test {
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
