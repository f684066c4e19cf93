// One run of a child: its input fed, its outputs captured, and its end
// waited for by its own id, to its bound or to a cancel, whatever it does
// with its outputs; what it started goes with it when it is stopped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "base/hung_processes.h"
#include "base/temp_dir.h"
#include "eventually.h"
#include "runner/child_run.h"

namespace {

using kavex::runner::child_result_t;
using kavex::runner::child_run_t;
using kavex::runner::child_spec_t;

// A shell line that starts a child that sleeps, and names both in `hung`.
std::string hang_line(const std::string& hung) { return "sleep 600 & echo \"$$ $!\" > '" + hung + "'; "; }

std::string with_hung(std::string line, const std::string& hung) {
    const std::string::size_type at = line.find("HUNG");
    if (at != std::string::npos)
        line.replace(at, 4, hang_line(hung));
    return line;
}

child_spec_t shell(const std::string& line) {
    child_spec_t spec;
    spec.argv = {"sh", "-c", line};
    return spec;
}

struct run_row_t {
    const char* name;
    std::string line; // HUNG stands for a child left sleeping
    const char* input;
    bool capture_err;
    unsigned int bound_ms;
    bool bound_passed;
    int status;
    std::string out;
    std::string err;
    // Whether what HUNG started is gone once the run is over.
    bool hung_gone;
};

} // namespace

TEST(ChildRun, EndsWithTheChildOrKillsItsGroupAtTheBound) {
    const run_row_t rows[] = {
        {"a child that reads its input", "cat; echo read >&2; exit 3", "line\n", true, 0, false, 3 << 8, "line\n",
         "read\n", true},
        {"a child whose errors are the caller's", "echo out; echo err >&2", nullptr, false, 0, false, 0, "out\n", "",
         true},
        {"a child that closes its outputs and hangs", "exec >/dev/null 2>&1; HUNGwait", nullptr, true, 500, true,
         SIGKILL, "", "", true},
        {"a child that reads nothing of its input and hangs", "echo early; HUNGwait", "unread\n", true, 500, true,
         SIGKILL, "early\n", "", true},
        {"a child that ends while what it started keeps its outputs open", "HUNGecho done", nullptr, true, 0, false, 0,
         "done\n", "", false},
    };
    for (const run_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        const temp_dir_t tmp;
        const std::string hung = tmp / "hung";
        const std::string input = row.input ? row.input : "";
        child_spec_t spec = shell(with_hung(row.line, hung));
        spec.input = row.input ? &input : nullptr;
        spec.capture_err = row.capture_err;
        spec.bound_ms = row.bound_ms;
        child_run_t run;
        const child_result_t r = run.run(spec);
        EXPECT_TRUE(r.started);
        EXPECT_EQ(0, r.exec_error);
        EXPECT_EQ(row.bound_passed, r.bound_passed);
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(row.status, r.status);
        EXPECT_EQ(row.out, r.out);
        EXPECT_EQ(row.err, r.err);
        EXPECT_EQ(0, r.wait_error);
        EXPECT_EQ(0, r.input_error);
        if (row.line.find("HUNG") != std::string::npos) {
            const std::vector<pid_t> pids = kavex_test::hung_pids(hung);
            EXPECT_EQ(2u, pids.size());
            if (row.hung_gone) {
                EXPECT_TRUE(kavex_test::all_gone(pids));
            } else {
                EXPECT_TRUE(kavex_test::any_alive(pids));
            }
        }
        kavex_test::kill_hung(hung);
    }
}

TEST(ChildRun, AProgramThatCannotBeExecutedSaysWhy) {
    child_spec_t spec;
    spec.argv = {"anything"};
    spec.program = "/nonexistent/kavex-no-such-program";
    child_run_t run;
    const child_result_t r = run.run(spec);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(ENOENT, r.exec_error);
    EXPECT_EQ(127 << 8, r.status);
}

// A cancel from another thread kills the group at once, and the run returns
// once the child has ended; a cancel that comes first starts nothing.
TEST(ChildRun, ACancelStopsTheRunAndWhatItStarted) {
    const temp_dir_t tmp;
    const std::string hung = tmp / "hung";
    child_run_t run;
    child_result_t r;
    std::thread runner([&] { r = run.run(shell(hang_line(hung) + "wait")); });
    EXPECT_TRUE(kavex_test::eventually([&] { return kavex_test::hung_pids(hung).size() == 2; }));
    run.cancel();
    runner.join();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.bound_passed);
    EXPECT_EQ(SIGKILL, r.status);
    EXPECT_TRUE(kavex_test::all_gone(kavex_test::hung_pids(hung)));
    kavex_test::kill_hung(hung);

    child_run_t early;
    early.cancel();
    const std::string marker = tmp / "ran";
    const child_result_t e = early.run(shell("touch '" + marker + "'"));
    EXPECT_TRUE(e.cancelled);
    EXPECT_FALSE(e.started);
    EXPECT_NE(0, ::access(marker.c_str(), F_OK));
}

// A child that closes its input before reading it all makes the write fail,
// not the caller die of SIGPIPE (left at its default here).
TEST(ChildRun, AChildThatStopsReadingDoesNotEndTheCaller) {
    const std::string input(4 << 20, 'x');
    child_spec_t spec = shell("exec 0<&-; sleep 0.2; exit 5");
    spec.input = &input;
    child_run_t run;
    const child_result_t r = run.run(spec);
    EXPECT_EQ(5 << 8, r.status);
    EXPECT_TRUE(r.input_error == 0 || r.input_error == EPIPE) << r.input_error;
}

// The run waits for its own child by its id: a child of somebody else in
// the process, ended meanwhile, is left for whoever waits for it.
TEST(ChildRun, LeavesOtherChildrenToTheirOwnWaiters) {
    const pid_t other = ::fork();
    if (other == 0)
        ::_exit(7);
    siginfo_t info;
    ASSERT_EQ(0, ::waitid(P_PID, static_cast<id_t>(other), &info, WEXITED | WNOWAIT));
    child_run_t run;
    EXPECT_EQ(3 << 8, run.run(shell("exit 3")).status);
    int status = 0;
    EXPECT_EQ(other, ::waitpid(other, &status, 0));
    EXPECT_EQ(7 << 8, status);
}
