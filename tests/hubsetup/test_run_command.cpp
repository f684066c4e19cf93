// The dialog's runs of its child programs when watching them fails: the run
// fails with the system's text, and no child is left behind.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "base/errno_text.h"
#include "hubsetup/run_command.h"

namespace {

int poll_out_of_memory(pollfd*, nfds_t, int) {
    errno = ENOMEM;
    return -1;
}

// True when this process has no child, running or ended and not waited for.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

} // namespace

TEST(HubsetupRunCommand, AFailedWaitFailsTheRunWithItsTextAndLeavesNoChild) {
    ASSERT_TRUE(no_child_left());
    // cat waits for the input, which is written only after a wait.
    const std::string input = "x";
    const struct {
        const char* what;
        int err;
        void (*arrange)();
        void (*restore)();
    } cases[] = {
        {"poll fails", ENOMEM, [] { hubsetup::set_poll_function(poll_out_of_memory); },
         [] { hubsetup::set_poll_function(nullptr); }},
        // Children of a process that ignores SIGCHLD are never left to wait
        // for: waitpid fails for real.
        {"waitpid fails", ECHILD, [] { ::signal(SIGCHLD, SIG_IGN); }, [] { ::signal(SIGCHLD, SIG_DFL); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const hubsetup::command_result_t run = hubsetup::run_command({"cat"}, &input);
        c.restore();
        EXPECT_TRUE(run.started);
        EXPECT_EQ(pel_utils::errno_text(c.err), run.failure);
        EXPECT_EQ(pel_utils::errno_text(c.err), hubsetup::failure_text(run));
        EXPECT_TRUE(no_child_left());
        // A child left behind ends once its input is closed.
        while (::waitpid(-1, nullptr, 0) > 0) {
        }
    }
}
