// The roads' own harness: a road whose desktop cannot be set up ends as a
// failed test, not as a crash, and stops everything it had started.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_wait.h"
#include "home_processes.h"
#include "kx_test_dir.h"
#include "monitor_road.h"
#include "pel_program.h"

namespace {

const char child_variable[] = "KAVEX_TEST_HARNESS_CHILD";

using EndToEndHarnessChild = endtoend::monitor_road_t;

// This process's children that still run, each with its command line; the
// ended ones are reaped.
std::vector<std::pair<pid_t, std::string>> running_children() {
    std::vector<std::pair<pid_t, std::string>> found;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0)
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const std::string stat = pel_test::read_file("/proc/" + std::string(e->d_name) + "/stat");
        const std::size_t close = stat.rfind(')');
        char state = 0;
        long ppid = 0;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2)
            continue;
        if (ppid == ::getpid() && state != 'Z') {
            std::string cmdline = pel_test::read_cmdline(pid);
            for (char& c : cmdline)
                if (c == '\0')
                    c = ' ';
            found.emplace_back(pid, cmdline);
        }
    }
    ::closedir(proc);
    return found;
}

} // namespace

// Run by the test below in a child of its own, whose tray host ends at once;
// the set-up fails before this body could run.
TEST_F(EndToEndHarnessChild, DISABLED_TheTrayNeverComesUp) {
    if (!std::getenv(child_variable))
        GTEST_SKIP() << "runs only inside ARoadWhoseTrayNeverComesUpFailsAndLeavesNothingRunning";
    ADD_FAILURE() << "the road ran without its desktop";
}

TEST(EndToEndHarness, ARoadWhoseTrayNeverComesUpFailsAndLeavesNothingRunning) {
    // What the child leaves behind becomes this process's own child, where
    // it is seen and stopped.
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
    KxTestDir dir;
    const std::string output = dir.file("output");
    const std::string report = dir.file("report.xml");
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(child_variable, "1", 1);
        ::setenv("KAVEX_TEST_TRAY_HOST", "false", 1);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        const std::string xml = "--gtest_output=xml:" + report;
        ::execl("/proc/self/exe", "test_endtoend", "--gtest_also_run_disabled_tests",
                "--gtest_filter=EndToEndHarnessChild.DISABLED_TheTrayNeverComesUp", xml.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    const int status = kavex_test::wait_child(child);
    const std::string said = pel_test::read_file(output);
    // A failed test, reported to its end: not a crash, not a hang.
    ASSERT_NE(-1, status) << "the road hung\n" << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status << "\n" << said;
    const std::string xml = pel_test::read_file(report);
    EXPECT_NE(std::string::npos, xml.find("tests=\"1\" failures=\"1\"")) << xml << "\n" << said;
    EXPECT_NE(std::string::npos, said.find("false did not come up on :")) << said;

    const std::vector<std::pair<pid_t, std::string>> left = running_children();
    for (const auto& p : left) {
        ADD_FAILURE() << "left running: " << p.first << " " << p.second;
        ::kill(p.first, SIGKILL);
        ::waitpid(p.first, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
