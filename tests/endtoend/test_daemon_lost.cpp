// The scanning daemon dies under the running program, as a crash ends it
// (SIGKILL to the pid in its pid file), or stops answering (SIGSTOP), end to
// end: a scan that meets it gone waits for the program to start it again and
// sends its files once more; only what is still without an answer, or what
// it meets once the daemon cannot be started, is listed as not scanned. Judged from outside only:
// the log, the daemon's records and the files the program keeps.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "desktop.h"
#include "pel_program.h"
#include "road.h"

namespace {

using EndToEnd = endtoend::road_test_t;

using endtoend::display_t;
using endtoend::eventually;
using pel_test::read_file;

const char marker[] = "KAVEX-TEST-INFECTED";
const char incomplete[] = "Scanning did not complete: the scanner did not answer.";
// The program's questions and boxes carry an empty title.
const char question_title[] = "^$";
const char program_title[] = "^Kavex for Linux$";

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

// Every way a scan meets its daemon gone, as one run of the program: each
// file of a request ends answered, as a threat, or listed as not scanned,
// and a threat found before keeps its row.
TEST_F(DaemonLost, NoFileWithoutAVerdictWhateverTheDaemonDoes) {
    start();
    ASSERT_TRUE(daemon_up(1, 0));
    // A first scan, as a new user tries it: both threats found.
    const std::string first = folder("first", 1, 2);
    scan(first);
    ASSERT_TRUE(logged("scanning finished"));

    // Killed between scans; its next start answers slowly. The scan waits
    // for it and finds the new threat.
    std::ofstream(home_.kavex_ini(), std::ios::app) << "DelayMs = 300\n";
    pid_t gone = daemon_pid();
    ASSERT_EQ(0, ::kill(gone, SIGKILL));
    const std::string between = folder("between", 2, 1);
    scan(between);
    ASSERT_TRUE(logged_times("scanning finished", 2)) << read_file(log_file());
    ASSERT_TRUE(daemon_up(2, gone)) << read_file(home_.starts());

    // Killed in the middle of a slow scan: the files it held are sent again.
    const std::string slow = folder("slow", 58, 2);
    scan(slow);
    ASSERT_TRUE(eventually([&] { return read_file(home_.requests()).find(slow + "/") != std::string::npos; }));
    gone = daemon_pid();
    ASSERT_EQ(0, ::kill(gone, SIGKILL));
    ASSERT_TRUE(daemon_up(3, gone)) << read_file(home_.starts());
    ASSERT_TRUE(logged_times("scanning finished", 3)) << read_file(log_file());

    // Stopped: it is noticed, replaced, and the scan finds its threat.
    const std::string frozen = folder("frozen", 20, 1);
    scan(frozen);
    ASSERT_TRUE(eventually([&] { return read_file(home_.requests()).find(frozen + "/") != std::string::npos; }));
    const pid_t stopped = daemon_pid();
    ASSERT_EQ(0, ::kill(stopped, SIGSTOP));
    ASSERT_TRUE(daemon_up(4, stopped)) << read_file(home_.starts());
    ASSERT_TRUE(logged_times("scanning finished", 4)) << read_file(log_file());
    EXPECT_TRUE(eventually([&] { return ::kill(stopped, 0) != 0; })) << "the stopped daemon was left behind";

    // A scan queued behind one that meets the daemon gone: the first waits
    // for it and ends as its own, then the queued one is offered and runs.
    const std::string big = folder("big", 80, 0);
    const std::string queued = folder("queued", 2, 1);
    scan(big);
    ASSERT_TRUE(eventually([&] { return read_file(home_.requests()).find(big + "/") != std::string::npos; }));
    scan(queued);
    gone = daemon_pid();
    ASSERT_EQ(0, ::kill(gone, SIGKILL));
    ASSERT_TRUE(daemon_up(5, gone)) << read_file(home_.starts());
    const std::string question = display_t::wait_window(question_title);
    ASSERT_FALSE(question.empty()) << "the waiting scan was not offered";
    EXPECT_TRUE(logged_times("scanning finished", 5)) << "offered before the first scan's end";
    display_t::keys(question, {"alt+o"});
    ASSERT_TRUE(logged_times("scanning finished", 6)) << read_file(log_file());

    // Dead, and its start fails: every file of the 300 is listed as not
    // scanned, the two threats found before keep their rows.
    std::ofstream(home_.kavex_ini(), std::ios::app) << "BrokenStart = yes\n";
    for (int i = 0; i < 297; ++i)
        write(first + "/more" + std::to_string(i) + ".txt", "nothing\n");
    gone = daemon_pid();
    ASSERT_EQ(0, ::kill(gone, SIGKILL));
    const std::vector<std::string> shown = display_t::windows(program_title);
    scan(first);
    // The box that says the daemon could not be started (titled as the main
    // window), closed as a person would.
    std::string box;
    ASSERT_TRUE(eventually([&] {
        for (const std::string& id : display_t::windows(program_title))
            if (std::find(shown.begin(), shown.end(), id) == shown.end())
                box = id;
        return !box.empty();
    })) << "the failed start was not told";
    display_t::keys(box, {"Escape"});
    // The program may notice the death before the request arrives (its
    // panel asks the daemon whenever it refreshes): the request then waits
    // for the daemon and is named, and named again as not scanned when the
    // program ends. Otherwise the scan meets it, and every file is listed.
    const std::string waits = "Scanner disabled, cannot start kavexd: " + first;
    const auto holds = [&](const std::string& text) { return read_file(log_file()).find(text) != std::string::npos; };
    ASSERT_TRUE(eventually([&] { return holds(incomplete) || holds(waits); })) << read_file(log_file());
    const bool scanned = holds(incomplete);
    if (scanned) {
        ASSERT_TRUE(logged_times("scanning finished", 7)) << read_file(log_file());
    }

    // A second start's "show", queued well after the journal's line, comes
    // before the stop (see the file-manager scans).
    pel_test::pel_program_t show(home_, {});
    EXPECT_EQ(0, pel_test::exit_code(show.wait_exit())) << show.output();
    stop_and_expect_saved();

    const std::string journal = kept(".journal");
    EXPECT_EQ(scanned ? 1u : 0u, count(journal, incomplete)) << journal;
    if (!scanned) {
        EXPECT_NE(std::string::npos, journal.find("Not scanned, the program ended first: " + first)) << journal;
    }
    EXPECT_EQ(6u, count(journal, "Scanning finished")) << journal;
    const std::string results = kept(".results");
    const std::string aborted = " - scanning of this object is aborted (";
    const auto found = [&](const std::string& dir, int threats) {
        for (int i = 0; i < threats; ++i) {
            const std::string threat = dir + "/threat" + std::to_string(i) + ".exe";
            EXPECT_NE(std::string::npos, results.find(threat + " infected with")) << threat;
            EXPECT_EQ(std::string::npos, results.find(threat + aborted)) << threat;
        }
    };
    found(first, 2);
    found(between, 1);
    found(slow, 2);
    found(frozen, 1);
    found(queued, 1);
    for (const std::string& dir : {between, slow, frozen, big, queued})
        EXPECT_EQ(std::string::npos, results.find(dir + "/clean0.txt" + aborted)) << dir;
    // Every other file of the last scan is listed, when it ran.
    if (!scanned)
        return;
    std::vector<std::string> missing;
    for (int i = -1; i < 297; ++i) {
        const std::string name = first + (i < 0 ? std::string("/clean0.txt") : "/more" + std::to_string(i) + ".txt");
        if (results.find(name + aborted) == std::string::npos)
            missing.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " not listed, " << missing.front() << " first";
}

} // namespace
