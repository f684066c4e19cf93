#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/pel_process_sync.h"
#include "base/pel_system.h"
#include "reaper_fixture.h"
#include "temp_dir.h"

namespace {

typedef std::vector<std::string> args_t;

args_t sh(const std::string& line) { return {"sh", "-c", line}; }

struct run_case {
    const char* name;
    std::string path;
    args_t args;
    int status;
    std::string out;
    std::string err;
};

const std::vector<run_case>& run_cases() {
    static const std::vector<run_case> cases = {
        {"two lines, no final newline", "printf", {"printf", "one\ntwo"}, 0, "one\ntwo", ""},
        {"exit code is raw", "sh", sh("exit 3"), 768, "", ""},
        {"texts kept apart", "sh", sh("echo out; echo err >&2; exit 1"), 256, "out\n", "err\n"},
        {"missing program", "/nonexistent/kavex-no-such-program", {"kavex-no-such-program"}, 32512, "", ""},
        {"program searched in PATH", "sh", sh("echo found"), 0, "found\n", ""},
        {"standard input at end of file", "cat", {"cat"}, 0, "", ""},
        {"arguments reach the program untouched",
         "printf",
         {"printf", "%s|", "a b", "$HOME", "'q'"},
         0,
         "a b|$HOME|'q'|",
         ""},
        {"NUL bytes are kept", "printf", {"printf", "a\\000b"}, 0, std::string("a\0b", 3), ""},
        // As a shell starts it: a script's `wait` needs SIGCHLD.
        {"every signal at its default", "sh", sh("grep -E '^Sig(Blk|Ign)' /proc/self/status"), 0,
         "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n", ""},
    };
    return cases;
}

void expect_runs_as_described() {
    for (const run_case& c : run_cases()) {
        SCOPED_TRACE(c.name);
        pel::pel_process_sync_t p(c.path, c.args);
        EXPECT_EQ(-1, p.get_status());
        p.start();
        EXPECT_EQ(c.status, p.get_status());
        EXPECT_EQ(c.out, p.get_stdout());
        EXPECT_EQ(c.err, p.get_stderr());
    }
}

} // namespace

using SyncRunner = kavex_test::reaper_fixture;

TEST_F(SyncRunner, CapturesOutputAndRawStatus) { expect_runs_as_described(); }

// Without the application's reaper (tools, early start-up) the runner waits
// for its child itself.
TEST(SyncRunnerWithoutReaper, CapturesOutputAndRawStatus) { expect_runs_as_described(); }

TEST_F(SyncRunner, FreeFunctions) {
    EXPECT_EQ(768, pel::pel_system("sh", sh("exit 3")));
    EXPECT_EQ(32512, pel::pel_system("/nonexistent/kavex-no-such-program", {"x"}));
    std::string err = "old";
    EXPECT_EQ("out\n", pel::get_output("sh", sh("echo out; echo err >&2"), err));
    EXPECT_EQ("err\n", err);
    EXPECT_EQ("a\n", pel::get_output("sh", sh("echo a")));
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(cwd + std::string("\n"), pel::get_output("pwd"));
}

// The child starts with every signal at its default, as a shell starts it:
// a script's `wait` for a job of its own needs SIGCHLD. The run is watched
// from a thread of the test's, which ends the script should it never end.
TEST_F(SyncRunner, AScriptThatWaitsForItsOwnJobEnds) {
    const temp_dir_t tmp;
    const std::string pid_file = tmp.path() + "/pid";
    std::atomic<bool> done(false);
    std::string out;
    std::thread run([&] {
        out = pel::get_output("sh", sh("echo $$ > '" + pid_file + "'; sleep 0 & wait; echo waited"));
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!done) {
        ADD_FAILURE() << "the script's wait never ended";
        std::ifstream in(pid_file);
        long pid = 0;
        if (in >> pid && pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    run.join();
    EXPECT_EQ("waited\n", out);
}

TEST_F(SyncRunner, LargeOutputOnBothPipesIsCollectedInFull) {
    // Standard error is filled first, far beyond what a pipe holds, before a
    // byte goes to standard output.
    const int size = 1 << 20;
    const std::string line = "head -c " + std::to_string(size) +
                             " /dev/zero | tr '\\0' e >&2; "
                             "head -c " +
                             std::to_string(size) + " /dev/zero | tr '\\0' o";
    std::string err;
    const std::string out = pel::get_output("sh", sh(line), err);
    EXPECT_EQ(std::string(size, 'o'), out);
    EXPECT_EQ(std::string(size, 'e'), err);
}

TEST_F(SyncRunner, FailureToMakeTheChildThrows) {
    // A first run beforehand, so that the sanitizer runtime, which needs
    // descriptors of its own to check a type it sees for the first time, has
    // seen every type of the run already.
    EXPECT_EQ("x\n", pel::get_output("sh", sh("echo x")));
    // No descriptor left for the pipes.
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    int top = dup(0);
    ASSERT_GE(top, 0);
    close(top);
    rlimit tight = saved;
    tight.rlim_cur = top;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
    std::exception_ptr failure;
    try {
        pel::get_output("sh", sh("echo x"));
    } catch (...) {
        failure = std::current_exception(); // looked at once descriptors are back
    }
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(failure);
    std::string what;
    try {
        std::rethrow_exception(failure);
    } catch (const std::logic_error& e) {
        what = e.what();
    }
    EXPECT_EQ("cannot popen2", what);
}
