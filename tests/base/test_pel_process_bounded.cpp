// The runner with a bound: a child that ends is heard of at its end, one that
// hangs is stopped with everything it started once the bound passes, and
// nothing the child leaves running holds the caller.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/pel_io.h"
#include "base/pel_process_bounded.h"
#include "hung_processes.h"
#include "main_loop_runner.h"
#include "reaper_fixture.h"
#include "temp_dir.h"

namespace {

// A shell line that starts a child that sleeps and names both in `hung`.
std::string hang_line(const std::string& hung) { return "sleep 600 & echo \"$$ $!\" > '" + hung + "'; "; }

struct bounded_row_t {
    const char* name;
    std::vector<std::string> args; // after "sh", "-c"; HUNG stands for the file of the hung pids
    unsigned int bound_ms;
    bool timed_out;
    int status; // raw wait status
    std::string out;
    std::string err;
    std::size_t out_size;
    // Whether what the row's child names in the file is gone when the run
    // is over (else the row leaves it running and ends it itself).
    bool hung_gone;
};

std::string with_hung(std::string text, const std::string& hung) {
    const std::string::size_type at = text.find("HUNG");
    if (at != std::string::npos)
        text.replace(at, 4, hang_line(hung));
    return text;
}

} // namespace

using BoundedRunner = kavex_test::reaper_fixture;

TEST_F(BoundedRunner, EndsWithTheChildOrStopsItsGroupAtTheBound) {
    const std::size_t cap = pel::bounded_output_cap;
    const std::vector<bounded_row_t> rows = {
        {"a child that ends", {"echo out; echo err >&2; exit 3"}, 60000, false, 3 << 8, "out\n", "err\n", 4, true},
        {"a child that hangs", {"HUNGwait"}, 500, true, SIGKILL, "", "", 0, true},
        {"a child that hangs after it spoke", {"echo early; HUNGwait"}, 500, true, SIGKILL, "early\n", "", 6, true},
        {"a child that ends while what it started keeps its output open",
         {"HUNGecho done"},
         60000,
         false,
         0,
         "done\n",
         "",
         5,
         false},
        {"a child that writes more than is kept",
         {"head -c 3000000 /dev/zero; echo err >&2"},
         60000,
         false,
         0,
         "",
         "err\n",
         cap,
         true},
        {"a child with every signal at its default",
         {"grep -E '^Sig(Blk|Ign)' /proc/self/status"},
         60000,
         false,
         0,
         "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n",
         "",
         50,
         true},
    };
    for (const bounded_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        const temp_dir_t tmp;
        const std::string hung = tmp.path() + "/hung";
        const pel::bounded_run_t run =
            pel::run_bounded("sh", {"sh", "-c", with_hung(row.args.at(0), hung)}, row.bound_ms);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(row.timed_out, run.timed_out);
        EXPECT_EQ(row.timed_out ? kavex::runner::bound_passed_text(row.bound_ms) : "", run.failure);
        EXPECT_EQ(row.status, run.status);
        EXPECT_EQ(row.out_size, run.out.size());
        if (!row.out.empty() || row.out_size == 0) {
            EXPECT_EQ(row.out, run.out);
        }
        EXPECT_EQ(row.err, run.err);
        const std::vector<pid_t> pids = kavex_test::hung_pids(hung);
        if (row.args.at(0).find("HUNG") != std::string::npos) {
            EXPECT_EQ(2u, pids.size());
            if (row.hung_gone) {
                EXPECT_TRUE(kavex_test::all_gone(pids));
            } else {
                EXPECT_TRUE(kavex_test::any_alive(pids));
            }
        }
        kavex_test::kill_hung(hung);
    }
    EXPECT_EQ("did not finish within 1 seconds and was stopped", kavex::runner::bound_passed_text(500));
    EXPECT_EQ("did not finish within 30 seconds and was stopped", kavex::runner::bound_passed_text(30000));
}

TEST_F(BoundedRunner, AProgramThatCannotBeExecutedEndsWithStatus127) {
    const pel::bounded_run_t run = pel::run_bounded("/nonexistent/kavex-no-such-program", {"x"}, 60000);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ("", run.failure);
    EXPECT_EQ(127 << 8, run.status);
}

// Beside the GTK thread: the result comes through the job queue; the
// program's end stops a run that nobody will hear of.
TEST_F(BoundedRunner, BesideTheGtkThreadTheResultComesThroughTheQueueAndTheEndStopsIt) {
    std::unique_ptr<pel::pel_io_t> queue(new pel::pel_io_t);
    pel::pel_io = queue.get();
    const temp_dir_t tmp;
    const std::string hung = tmp.path() + "/hung";
    std::unique_ptr<pel::bounded_run_t> got;
    std::thread::id on;
    pel::start_bounded("sh", {"sh", "-c", hang_line(hung) + "wait"}, 600000, [&](const pel::bounded_run_t& run) {
        got.reset(new pel::bounded_run_t(run));
        on = std::this_thread::get_id();
    });
    // The loop turns while the child hangs.
    ASSERT_TRUE(kavex_test::run_until([&] { return kavex_test::hung_pids(hung).size() == 2; }));
    EXPECT_FALSE(got);
    pel::stop_bounded_runs();
    EXPECT_TRUE(kavex_test::run_until([&] { return got != nullptr; }));
    if (got) {
        EXPECT_FALSE(got->timed_out);
        EXPECT_EQ(SIGKILL, got->status);
        EXPECT_EQ(std::this_thread::get_id(), on);
    }
    EXPECT_TRUE(kavex_test::all_gone(kavex_test::hung_pids(hung)));
    kavex_test::kill_hung(hung);
    // Nothing goes on now: the end stops nothing more.
    pel::stop_bounded_runs();
    pel::pel_io = nullptr;
}
