#pragma once
// A process of the person's (uid 65534, or the asker a test names) that acts
// right when root's stepping program (tests/core/stepping_file_act,
// KAVEX_TEST_PAUSE_AT) reaches a step, while that program waits for it: what
// a watch of the person's on a folder does between two of root's steps,
// without a race.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fileact_fixture.h"

namespace fileact_test {

class person_at_step_t {
public:
    person_at_step_t(const std::string& step, const std::function<bool()>& act, uid_t uid = person) : step_(step) {
        int told[2], acted[2];
        if (::pipe2(told, O_CLOEXEC) != 0 || ::pipe2(acted, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(told[1]);
            ::close(acted[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                _exit(3);
            char byte;
            if (::read(told[0], &byte, 1) != 1)
                _exit(2);
            const bool ok = act();
            _exit(::write(acted[1], &byte, 1) == 1 && ok ? 0 : 1);
        }
        ::close(told[0]);
        ::close(acted[1]);
        told_ = told[1];
        acted_ = acted[0];
    }
    ~person_at_step_t() {
        done();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    person_at_step_t(const person_at_step_t&) = delete;
    person_at_step_t& operator=(const person_at_step_t&) = delete;

    // The environment root's stepping program is run with, and the
    // descriptors it keeps (see run_stepping).
    std::string env() const {
        return "KAVEX_TEST_PAUSE_AT=" + step_ + "," + std::to_string(told_) + "," + std::to_string(acted_);
    }
    std::vector<int> kept() const { return {told_, acted_}; }
    // Once root's program has ended: whether the person acted at the step
    // and the act went through.
    bool acted() {
        done();
        int status = 0;
        const bool ended = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    void done() {
        for (int* fd : {&told_, &acted_})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    std::string step_;
    pid_t pid_ = -1;
    int told_ = -1;
    int acted_ = -1;
};

} // namespace fileact_test
