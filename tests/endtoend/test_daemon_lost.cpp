// The scanning daemon dies under the running program, as a crash ends it
// (SIGKILL to the pid in its pid file), end to end: scans asked for on the
// command line while it is gone, or that it leaves half done, never end as
// "not detected"; the program starts it again by itself and, without being
// restarted, finds a new threat once it answers. Judged from outside only:
// the log, the daemon's records and the files the program keeps.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "desktop.h"
#include "pel_program.h"
#include "road.h"

namespace {

using EndToEnd = endtoend::road_test_t;

using endtoend::eventually;
using pel_test::read_file;

const char marker[] = "KAVEX-TEST-INFECTED";
const char incomplete[] = "Scanning did not complete: the scanner did not answer.";

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class DaemonLost : public EndToEnd {
protected:
    std::string pid_file() const { return home_.kavex_dir() + "/kavexd.pid"; }
    pid_t daemon_pid() const {
        pid_t pid = 0;
        std::ifstream(pid_file()) >> pid;
        return pid;
    }
    // Up means started as often as counted, and answering under a pid of its own.
    bool daemon_up(size_t starts, pid_t not_this) const {
        return eventually([&] {
            return count(read_file(home_.starts()), "\n") == starts && daemon_pid() > 0 && daemon_pid() != not_this &&
                   pel_test::exists(home_.daemon_socket());
        });
    }
    std::string folder(const std::string& name, int clean, int infected) {
        const std::string dir = home_.path + "/" + name;
        ::mkdir(dir.c_str(), 0700);
        for (int i = 0; i < clean; ++i)
            write(dir + "/clean" + std::to_string(i) + ".txt", "nothing to see\n");
        for (int i = 0; i < infected; ++i)
            write(dir + "/threat" + std::to_string(i) + ".exe", std::string("header ") + marker + " trailer\n");
        return dir;
    }
    // kavex-pel --scan, as a user types it: a second start hands it over.
    void scan(const std::string& path) {
        pel_test::pel_program_t second(home_, {"--scan", path});
        EXPECT_EQ(0, pel_test::exit_code(second.wait_exit())) << second.output();
    }
};

TEST_F(DaemonLost, ScansWithoutTheDaemonDoNotEndClean) {
    start();
    ASSERT_TRUE(daemon_up(1, 0));
    // A first scan, as a new user tries it: both threats found.
    const std::string first = folder("first", 1, 2);
    scan(first);
    ASSERT_TRUE(logged("scanning finished"));

    // Killed between scans; its next start answers slowly.
    std::ofstream(home_.kavex_ini(), std::ios::app) << "DelayMs = 300\n";
    pid_t killed = daemon_pid();
    ASSERT_EQ(0, ::kill(killed, SIGKILL));
    const std::string between = folder("between", 2, 1);
    scan(between);
    ASSERT_TRUE(logged(incomplete)) << read_file(log_file());
    ASSERT_TRUE(daemon_up(2, killed)) << read_file(home_.starts());

    // Killed in the middle of a slow scan.
    const std::string slow = folder("slow", 58, 2);
    scan(slow);
    ASSERT_TRUE(eventually([&] { return read_file(home_.requests()).find(slow + "/") != std::string::npos; }));
    killed = daemon_pid();
    ASSERT_EQ(0, ::kill(killed, SIGKILL));
    ASSERT_TRUE(logged_times(incomplete, 2)) << read_file(log_file());
    ASSERT_TRUE(daemon_up(3, killed)) << read_file(home_.starts());

    // The same program, never restarted, finds a new threat.
    const std::string fresh = folder("fresh", 1, 1);
    scan(fresh);
    ASSERT_TRUE(logged_times("scanning finished", 4));
    // A second start's "show", queued well after the journal's line, comes
    // before the stop (see the file-manager scans).
    pel_test::pel_program_t show(home_, {});
    EXPECT_EQ(0, pel_test::exit_code(show.wait_exit())) << show.output();
    stop_and_expect_saved();

    const std::string journal = kept(".journal");
    EXPECT_EQ(2u, count(journal, incomplete)) << journal;
    EXPECT_EQ(2u, count(journal, "Scanning finished")) << journal;
    const std::string results = kept(".results");
    for (const char* name : {"/threat0.exe infected with", "/threat1.exe infected with"})
        EXPECT_NE(std::string::npos, results.find(first + name)) << results;
    // Found once the daemon was back.
    EXPECT_NE(std::string::npos, results.find(fresh + "/threat0.exe infected with")) << results;
    // Not scanned while it was gone, and listed so.
    EXPECT_NE(std::string::npos, results.find(between + "/threat0.exe - scanning of this object is aborted ("))
        << results;
    EXPECT_EQ(std::string::npos, results.find(between + "/threat0.exe infected with")) << results;
}

} // namespace
