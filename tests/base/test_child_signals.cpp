// Every child the program starts begins with every signal at its default
// and none blocked, as if a shell had started it, although the program's
// threads block SIGPIPE and SIGALRM and the program ignores SIGPIPE (and,
// started under nohup, SIGHUP). Each row's child tells what /proc says of
// its own signals.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "base/child_exit.h"
#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/open_url.h"
#include "base/pel_process.h"
#include "base/pel_process_async.h"
#include "base/pel_process_bounded.h"
#include "base/pel_system.h"
#include "base/temp_dir.h"
#include "eventually.h"
#include "kavexdc/kavexd_process.h"

namespace {

// What a child says of its own signals.
const std::string report = "grep -E '^Sig(Blk|Ign)' /proc/self/status";
const char* const at_default = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";

// The same, into `file`, which appears whole.
std::string report_into(const std::string& file) {
    return report + " > '" + file + ".part' && mv '" + file + ".part' '" + file + "'";
}

std::string reported_in(const std::string& file) {
    if (!kavex_test::eventually([&] { return exists_lstat(file); }))
        return "(nothing reported)";
    return read_text(file);
}

// The signals as the program holds them on the thread that starts a child,
// while this lives.
class programs_signals_t {
public:
    programs_signals_t() {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGPIPE);
        sigaddset(&blocked, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &blocked, &mask_);
        pipe_ = signal(SIGPIPE, SIG_IGN);
        hup_ = signal(SIGHUP, SIG_IGN);
    }
    ~programs_signals_t() {
        signal(SIGHUP, hup_);
        signal(SIGPIPE, pipe_);
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    programs_signals_t(const programs_signals_t&) = delete;
    programs_signals_t& operator=(const programs_signals_t&) = delete;

private:
    sigset_t mask_;
    sighandler_t pipe_;
    sighandler_t hup_;
};

struct runner_row_t {
    const char* name;
    // Runs the child; gives what it reported. `dir` is the row's own.
    std::function<std::string(const temp_dir_t& dir)> run;
};

} // namespace

TEST(ChildSignals, EveryRunnersChildStartsWithEverySignalAtItsDefault) {
    const runner_row_t rows[] = {
        {"the shell runner (updater, root commands)",
         [](const temp_dir_t& dir) {
             pel::pel_process_t run(report_into(dir / "sigs"));
             run.start(false);
             return reported_in(dir / "sigs");
         }},
        {"a synchronous run",
         [](const temp_dir_t&) {
             return pel::get_output("/bin/sh", {"sh", "-c", report});
         }},
        {"an asynchronous run (sounds)",
         [](const temp_dir_t&) {
             auto out = std::make_shared<std::promise<std::string>>();
             pel::pel_process_async_t run("/bin/sh", {"sh", "-c", report});
             run.start([out](int, const std::string& text, const std::string&) { out->set_value(text); });
             return out->get_future().get();
         }},
        {"a bounded run (scripts, mount, which)",
         [](const temp_dir_t&) {
             return pel::run_bounded("/bin/sh", {"sh", "-c", report}, 60000).out;
         }},
        {"the daemon's start",
         [](const temp_dir_t& dir) {
             kavex::dc::kavexd_process_t start({"/bin/sh", "-c", report, "sh"}, dir / "socket", dir / "pid");
             std::string said;
             start.on_started.connect([&said](int, const std::string& output) { said = output; });
             start.start();
             return said;
         }},
        {"the URL opener",
         [](const temp_dir_t& dir) {
             write_text(dir / "xdg-open", "#!/bin/sh\n" + report + " > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
             chmod((dir / "xdg-open").c_str(), 0755);
             env_guard_t env;
             env.set("PATH", dir.path() + ":/usr/bin:/bin");
             pel_utils::open_url(dir / "sigs");
             return reported_in(dir / "sigs");
         }},
        {"a child the program forks for its own pipes (disk image, copies)",
         [](const temp_dir_t& dir) {
             const std::string line = report_into(dir / "sigs");
             const pid_t pid = pel::fork_reaped_child();
             if (pid == 0) {
                 execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
                 _exit(127);
             }
             pel::await_child_exit(pid, [](int) {});
             return reported_in(dir / "sigs");
         }},
    };
    const programs_signals_t program;
    for (const runner_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        const temp_dir_t dir;
        EXPECT_EQ(at_default, row.run(dir));
    }
}
