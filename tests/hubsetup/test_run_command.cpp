// The dialog's runs of its child programs, beside a main loop, when watching
// them fails: the run fails with the system's text, and no child is left
// behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "base/errno_text.h"
#include "hubsetup/run_command.h"
#include "main_loop_runner.h"

namespace {

// True when this process has no child, running or ended and not waited for.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// Runs the command to its end on the default main context.
hubsetup::command_result_t run(const std::vector<std::string>& argv, const std::string* input, unsigned int bound_ms) {
    hubsetup::command_result_t result;
    bool done = false;
    hubsetup::start_command(argv, input, bound_ms, [&](const hubsetup::command_result_t& r) {
        result = r;
        done = true;
    });
    EXPECT_TRUE(kavex_test::run_until([&] { return done; }));
    return result;
}

} // namespace

TEST(HubsetupRunCommand, AFailedWaitFailsTheRunWithItsTextAndLeavesNoChild) {
    ASSERT_TRUE(no_child_left());
    // Children of a process that ignores SIGCHLD are never left to wait for:
    // waitpid fails for real once cat has read its input and ended.
    const std::string input = "x";
    ::signal(SIGCHLD, SIG_IGN);
    const hubsetup::command_result_t r = run({"cat"}, &input, 0);
    ::signal(SIGCHLD, SIG_DFL);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(pel_utils::errno_text(ECHILD), r.failure);
    EXPECT_EQ(pel_utils::errno_text(ECHILD), hubsetup::failure_text(r));
    EXPECT_TRUE(no_child_left());
}
