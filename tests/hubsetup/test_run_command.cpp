// The dialog's runs of its child programs, beside a main loop: when watching
// them fails, the run fails with the system's text, and no child is left
// behind; every child starts with the default signals.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/env_guard.h"
#include "base/errno_text.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "hubsetup/open_url.h"
#include "hubsetup/run_command.h"
#include "base/signals_at_start.h"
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

// The script, the agent program and the help page's opener start with every
// signal at its default and none blocked, whatever the dialog was given.
// Each is grep (not a shell, which would clear the blocked ones itself)
// telling of itself, or the opener looked at while it waits.
TEST(HubsetupRunCommand, ChildrenStartWithEverySignalAtItsDefault) {
    const temp_dir_t dir;
    ASSERT_EQ(0, ::symlink("/usr/bin/sleep", (dir / "xdg-open").c_str()));
    env_guard_t env;
    env.set("PATH", dir.path() + ":/usr/bin:/bin");
    // Run as root, the opener runs as the user behind the root run.
    env.set("SUDO_UID", "65534");
    env.unset("PKEXEC_UID");
    ::chmod(dir.path().c_str(), 0755);
    const struct {
        const char* name;
        std::function<std::string()> run;
    } rows[] = {
        {"a run of the script or the agent",
         [] {
             return run({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, nullptr, 0).out;
         }},
        {"the help page's opener",
         [] {
             const std::string page = "86400." + std::to_string(::getpid());
             pel_env::open_url(page);
             const pid_t opener = kavex_test::process_with(
                 {"xdg-open", page}, [](const std::function<bool()>& done) { return kavex_test::run_until(done); });
             if (opener == 0)
                 return std::string("(no opener)");
             const std::string sets = kavex_test::sets_of(opener);
             ::kill(opener, SIGKILL);
             return sets;
         }},
    };
    const kavex_test::inherited_signals_t inherited;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ("SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n", row.run());
    }
}
