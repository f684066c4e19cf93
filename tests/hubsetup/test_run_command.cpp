// The dialog's runs of its child programs, beside a main loop: when watching
// them fails, the run fails with the system's text, and no child is left
// behind; every child starts with the default signals.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <functional>
#include <string>

#include "base/env_guard.h"
#include "base/errno_text.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "hubsetup/open_url.h"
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

namespace {

// What a child says of its own signals.
const std::string report = "grep -E '^Sig(Blk|Ign)' /proc/self/status";

// Signals blocked and ignored as a program started with them would hold
// them (the main program blocks SIGPIPE and SIGALRM and ignores SIGPIPE;
// nohup ignores SIGHUP), while this lives.
class inherited_signals_t {
public:
    inherited_signals_t() {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGPIPE);
        sigaddset(&blocked, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &blocked, &mask_);
        pipe_ = ::signal(SIGPIPE, SIG_IGN);
        hup_ = ::signal(SIGHUP, SIG_IGN);
    }
    ~inherited_signals_t() {
        ::signal(SIGHUP, hup_);
        ::signal(SIGPIPE, pipe_);
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    inherited_signals_t(const inherited_signals_t&) = delete;
    inherited_signals_t& operator=(const inherited_signals_t&) = delete;

private:
    sigset_t mask_;
    sighandler_t pipe_;
    sighandler_t hup_;
};

} // namespace

// The script, the agent program and the help page's opener start with every
// signal at its default and none blocked, whatever the dialog was given.
TEST(HubsetupRunCommand, ChildrenStartWithEverySignalAtItsDefault) {
    const temp_dir_t dir;
    const std::string opened = dir / "opened";
    write_text(dir / "xdg-open", "#!/bin/sh\n" + report + " > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
    ::chmod((dir / "xdg-open").c_str(), 0755);
    env_guard_t env;
    env.set("PATH", dir.path() + ":/usr/bin:/bin");
    // Run as root, the opener runs as the user behind the root run, who
    // writes into the folder too.
    env.set("SUDO_UID", "65534");
    env.unset("PKEXEC_UID");
    ::chmod(dir.path().c_str(), 0777);
    const struct {
        const char* name;
        std::function<std::string()> run;
    } rows[] = {
        {"a run of the script or the agent",
         [] {
             return run({"sh", "-c", report}, nullptr, 0).out;
         }},
        {"the help page's opener",
         [&] {
             pel_env::open_url(opened);
             EXPECT_TRUE(kavex_test::run_until([&] { return exists_lstat(opened); }));
             return exists_lstat(opened) ? read_text(opened) : std::string();
         }},
    };
    const inherited_signals_t inherited;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ("SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n", row.run());
    }
}
