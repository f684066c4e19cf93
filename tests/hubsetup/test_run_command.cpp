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

// The signals of a process as /proc tells them.
std::string sets_of(pid_t pid) {
    const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
    std::string sets;
    for (const char* name : {"SigBlk:", "SigIgn:"}) {
        const std::string::size_type at = status.find(name);
        if (at != std::string::npos)
            sets += status.substr(at, status.find('\n', at) + 1 - at);
    }
    return sets;
}

// The process whose arguments are exactly `args`, once there is one.
pid_t process_with(const std::vector<std::string>& args) {
    std::string wanted;
    for (const std::string& a : args)
        wanted += a + '\0';
    pid_t found = 0;
    kavex_test::run_until([&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream cmdline(entry.path() / "cmdline");
            if (std::string(std::istreambuf_iterator<char>(cmdline), {}) == wanted)
                found = static_cast<pid_t>(std::stol(name));
        }
        return found != 0;
    });
    return found;
}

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
             const pid_t opener = process_with({"xdg-open", page});
             if (opener == 0)
                 return std::string("(no opener)");
             const std::string sets = sets_of(opener);
             ::kill(opener, SIGKILL);
             return sets;
         }},
    };
    const inherited_signals_t inherited;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ("SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n", row.run());
    }
}
