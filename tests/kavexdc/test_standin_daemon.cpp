#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "eventually.h"
#include "standin_daemon.h"

// The stand-in must behave like the daemon the client starts and shares,
// or the tests built on it prove nothing.
TEST(StandinDaemon, BackgroundsWithPidFileAndStopsOnSigterm) {
    temp_dir_t dir;
    standin_daemon_t d(dir.path());
    const int status = d.start();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << d.start_output();
    // find returning 0 means the output begins with this text, not merely contains it.
    EXPECT_EQ(0u, d.start_output().find("kavexd: started, pid ")) << d.start_output();

    pid_t pid = 0;
    std::ifstream(d.pid_file()) >> pid;
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing; kill only checks that the process exists.
    EXPECT_EQ(0, kill(pid, 0));
    struct stat st;
    ASSERT_EQ(0, stat(d.socket().c_str(), &st));
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(0u, st.st_mode & 077); // private to its user

    // A second start replaces the first daemon: the restart of an outdated one.
    const int second = d.start();
    EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0) << d.start_output();
    pid_t second_pid = 0;
    std::ifstream(d.pid_file()) >> second_pid;
    EXPECT_NE(pid, second_pid);
    // The first daemon stops in its own time, so the test waits for it to be gone rather than
    // checking at once.
    EXPECT_TRUE(kavex_test::eventually([&] { return kill(pid, 0) != 0; })) << "the first daemon goes on";
    // Read again after the first daemon is gone, so any removal or rewrite of the file as it exits
    // would show here.
    std::ifstream(d.pid_file()) >> pid;
    EXPECT_EQ(second_pid, pid) << "the first daemon must leave the second one's pid file alone";

    d.stop();
    EXPECT_NE(0, access(d.pid_file().c_str(), F_OK));
    EXPECT_NE(0, access(d.socket().c_str(), F_OK));
}

TEST(StandinDaemon, BadCommandLinesFailWithAMessage) {
    temp_dir_t dir;
    const std::string no_socket = dir.write("no-socket.ini", "[Daemon]\nPidFile = " + dir.path() + "/p\n");
    struct {
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {{}, "usage: kavexd -ini=<file>"},
        {{"-x"}, "unknown option -x"},
        {{"-ini=" + dir.path() + "/missing.ini"}, "cannot open configuration file"},
        {{"-ini=" + no_socket}, "no [Daemon] Socket"},
    };
    for (auto& row : rows) {
        // The staged program is run with only the row's arguments; the first row passes none at
        // all.
        std::vector<std::string> argv = {staged_daemon_program()};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        std::string output;
        const int status = run_program(argv, output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << row.message;
        EXPECT_NE(std::string::npos, output.find(row.message)) << output;
    }
}
