// The boxes and questions the program shows from its queued work or at
// start-up, end to end: while one is open the program answers a second
// start, a scan's end reaches the program, and SIGTERM or the session's Die
// ends it within seconds with its journal and results stored, as at the end
// of a session. Judged from outside: the log, the command socket, the files
// the program keeps and its exit status.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/storable_map.h"
#include "desktop.h"
#include "pel_program.h"
#include "road.h"
#include "xsmp_stand_in.h"

namespace {

using endtoend::eventually;
using pel_test::exit_code;
using pel_test::read_file;

// Far beyond what the exit takes, far below the time a session's end waits
// before it kills: a program held by its box outlives it.
const std::chrono::seconds quit_bound{30};

const char broken_daemon[] = "Scanner disabled, cannot start kavexd:";
const char no_central[] = "Cannot switch to central protection mode";
const char waiting_scans[] = "Have unporcessed scannings, begin scanning?";

class BoxesHoldNothing : public endtoend::road_test_t {
protected:
    std::string folder(const std::string& name, int files) {
        const std::string dir = home_.path + "/" + name;
        ::mkdir(dir.c_str(), 0700);
        for (int i = 0; i < files; ++i)
            write(dir + "/clean" + std::to_string(i) + ".txt", "nothing to see\n");
        return dir;
    }
    // kavex-pel --scan, as a user types it: a second start hands it over to
    // the running program and ends once it was taken.
    void scan(const std::string& path) {
        pel_test::pel_program_t second(home_, {"--scan", path});
        EXPECT_EQ(0, exit_code(second.wait_exit(quit_bound))) << second.output();
    }
    // The box or the question on the screen, as the log names it.
    bool box_shown(const std::string& text) { return logged("box shown: " + text); }
    bool question_asked(const std::string& text) { return logged("question asked: " + text); }
    size_t times_logged(const std::string& text) const {
        const std::string log = read_file(log_file());
        size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // Ends as `how` makes it, within the bound, with the journal (holding
    // `journalled`) and the results written anew on the way out.
    void expect_ended_and_stored(const std::function<void()>& how, int status, const std::string& journalled) {
        const std::vector<std::string> files = {".journal", ".results", ".results_stats", ".sc_results",
                                                ".sc_results_stats"};
        for (const std::string& file : files)
            ::unlink((home_.kavex_dir() + "/" + file).c_str());
        how();
        EXPECT_EQ(status, exit_code(program_->wait_exit(quit_bound))) << "the open box held the quit";
        for (const std::string& file : files)
            EXPECT_TRUE(pel_test::exists(home_.kavex_dir() + "/" + file)) << file << " not stored";
        EXPECT_NE(std::string::npos, kept(".journal").find(journalled)) << "journal without " << journalled;
    }
    void sigterm() { program_->signal(SIGTERM); }
};

// The box of a daemon that cannot start, shown from the job that learns it.
TEST_F(BoxesHoldNothing, TheBrokenDaemonsBoxHoldsNeitherTheQuitNorARequest) {
    std::ofstream(home_.kavex_ini(), std::ios::app) << "BrokenStart = yes\n";
    const std::string dir = folder("waiting", 1);
    start({"--tray", "--scan", dir});
    ASSERT_TRUE(box_shown(broken_daemon));
    // A request while it is open is taken (the second start ends) and
    // journalled as waiting for the daemon.
    const std::string later = folder("later", 1);
    scan(later);
    ASSERT_TRUE(logged(std::string(broken_daemon) + " " + later));
    expect_ended_and_stored([&] { sigterm(); }, SIGTERM, later);
}

// The same box, the session ending with Die.
TEST_F(BoxesHoldNothing, TheBrokenDaemonsBoxHoldsNotTheSessionsDie) {
    std::ofstream(home_.kavex_ini(), std::ios::app) << "BrokenStart = yes\n";
    xsmp_test::session_manager_t manager;
    const std::string dir = folder("waiting", 1);
    start({"--tray", "--scan", dir}, {"SESSION_MANAGER=" + manager.address});
    ASSERT_TRUE(box_shown(broken_daemon));
    ASSERT_FALSE(manager.wait_for("prop RestartCommand").empty());
    expect_ended_and_stored([&] { manager.send("die"); }, 0, dir);
}

// Central protection mode kept from the last session, the agent gone: the
// box is shown at start-up, and the start goes on to its command socket.
TEST_F(BoxesHoldNothing, TheCentralModesBoxHoldsNeitherTheStartNorTheQuit) {
    {
        pel::storable_map_t conditions(home_.kavex_dir() + "/.condition", {});
        conditions.data()["ESMode"] = "1";
        conditions.store();
    }
    start();
    ASSERT_TRUE(box_shown(no_central));
    const std::string dir = folder("asked", 1);
    scan(dir);
    expect_ended_and_stored([&] { sigterm(); }, SIGTERM, "");
}

// Scans asked for while one ran are offered at its end. While the question
// is open a scan asked for runs to its end, and the quit is not held.
TEST_F(BoxesHoldNothing, TheWaitingScansQuestionHoldsNeitherAScanNorTheQuit) {
    // Only the first scan is slow, and slow enough that the second request
    // comes while it runs even when a start takes seconds on a busy machine.
    std::ofstream(home_.kavex_ini(), std::ios::app) << "DelayMs = 30000\nDelayFor = first\n";
    start();
    scan(folder("first", 1));
    // Asked for while the first scan runs: before it started, on a busy
    // machine, the two would have been one scan and nothing would wait.
    ASSERT_TRUE(eventually([&] { return read_file(home_.requests()).find("/first/") != std::string::npos; }));
    scan(folder("queued", 1));
    ASSERT_TRUE(question_asked(waiting_scans));
    ASSERT_TRUE(logged_times("scanning finished", 1));
    scan(folder("during", 1));
    EXPECT_TRUE(logged_times("scanning finished", 2)) << "the scan's end waited for the question";
    // Still the one question: the second scan's end does not ask again.
    EXPECT_EQ(1u, times_logged(std::string("question asked: ") + waiting_scans));
    // Still open when the session ends.
    EXPECT_EQ(0u, times_logged("question answered"));
    expect_ended_and_stored([&] { sigterm(); }, SIGTERM, "");
}

} // namespace
