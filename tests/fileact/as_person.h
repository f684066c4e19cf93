#pragma once
// A process of the person's (an ordinary user, uid 65534) beside root's
// program in the tests: anything it does is done with the person's rights
// alone.
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fileact_fixture.h"

namespace fileact_test {

// Runs `act` in a child process of that user and group alone; whether it
// returned true.
inline bool as_user(uid_t uid, gid_t gid, const std::function<bool()>& act) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            _exit(2);
        _exit(act() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same as the person alone.
inline bool as_person(const std::function<bool()>& act) { return as_user(person, person, act); }

inline bool person_opens(const std::string& path, int flags) {
    return as_person([&path, flags] {
        const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 && ::close(fd) == 0;
    });
}

} // namespace fileact_test
