#pragma once
// An X display of a test's own. A test that moves the real pointer (XTEST)
// must not share its screen with the tests running beside it: their windows
// can come up under the pointer in the middle of a drag.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "child_wait.h"
#include "single_threaded.h"

class private_display_t {
public:
    // Starts Xvfb on a free display number, with a screen of that size
    // ("WxHxDEPTH"), and points DISPLAY at it until the object goes; throws
    // when no server comes up.
    explicit private_display_t(const std::string& screen = "1280x1024x24") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("private display: pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server writes its display number to this descriptor.
            const int out = ::dup(fds[1]);
            const std::string fd = std::to_string(out);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (pid_ < 0 || number.empty()) {
            stop();
            throw std::runtime_error("private display: Xvfb did not start");
        }
        if (const char* old = std::getenv("DISPLAY"))
            old_display_ = old, had_display_ = true;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~private_display_t() {
        if (had_display_)
            ::setenv("DISPLAY", old_display_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        stop();
    }
    private_display_t(const private_display_t&) = delete;
    private_display_t& operator=(const private_display_t&) = delete;

private:
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string old_display_;
    bool had_display_ = false;
};

// Runs `body` with GTK on a display of its own, in a child forked while this
// process is single-threaded, which ends before that display does; when GTK
// is up already (all tests in one process, not as ctest runs them), right
// here on the display it has. The child reports through GoogleTest's
// output; false when it failed.
inline bool on_private_display(const std::function<void()>& body) {
    if (gdk_display_get_default()) {
        body();
        return !::testing::Test::HasFailure();
    }
    private_display_t display;
    kavex_test::wait_until_single_threaded();
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    return kavex_test::wait_child(pid) == 0;
}
