#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <dirent.h>

#include <cstring>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_service.hpp>

#include "kavexdc/kavexd_log.h"
#include "kavexdc/kavexd_scanner.h"
#include "kavexdc/networkd_error.h"
#include "standin_daemon.h"

namespace {

const std::string infected = "KAVEX-TEST-INFECTED";

// Everything the scanner emits, in the order it arrived.
struct events_t {
    std::mutex m;
    std::condition_variable cv;
    std::vector<daemon_result_t> results;
    std::vector<daemon_result_t> denied;
    std::vector<std::string> log;

    void connect(kavexd_scanner_t& s) {
        s.on_result.connect([this](const daemon_result_t& r) { add(r, results, "result " + r.path()); });
        s.on_permission_denied.connect([this](const daemon_result_t& r) { add(r, denied, "denied " + r.path()); });
        s.on_path_producing_completed.connect([this] { note("produced"); });
        s.on_scanning_completed.connect([this] { note("scanned"); });
    }
    void add(const daemon_result_t& r, std::vector<daemon_result_t>& to, const std::string& what) {
        std::lock_guard<std::mutex> lock(m);
        to.push_back(r);
        log.push_back(what);
        cv.notify_all();
    }
    void note(const std::string& what) {
        std::lock_guard<std::mutex> lock(m);
        log.push_back(what);
        cv.notify_all();
    }
    // Waits for the count-th occurrence of an event. The bound only keeps a
    // broken scanner from hanging the test run.
    bool wait_for_within(const std::string& event, std::chrono::milliseconds bound, size_t count = 1) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, bound,
                           [&] { return static_cast<size_t>(std::count(log.begin(), log.end(), event)) >= count; });
    }
    bool wait_for(const std::string& event, size_t count = 1) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(120),
                           [&] { return static_cast<size_t>(std::count(log.begin(), log.end(), event)) >= count; });
    }
    std::set<std::string> result_paths() {
        std::lock_guard<std::mutex> lock(m);
        std::set<std::string> out;
        for (const daemon_result_t& r : results)
            out.insert(r.path());
        return out;
    }
};

size_t count_requests(const std::string& recorded) {
    // Every scan request starts with the words 1 and 0x8000000B.
    const std::string head("\0\0\0\1\x80\0\0\x0b", 8);
    size_t n = 0;
    for (size_t pos = 0; (pos = recorded.find(head, pos)) != std::string::npos; pos += head.size())
        ++n;
    return n;
}

// The order the walk must queue the files of a tree in: every file of a
// directory in directory order, then each subdirectory in turn.
void walk_order(const std::string& dir, std::vector<std::string>& out) {
    std::vector<std::string> files, dirs;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        struct stat st;
        const std::string p = dir + "/" + e->d_name;
        if (lstat(p.c_str(), &st) == 0)
            (S_ISDIR(st.st_mode) ? dirs : files).push_back(p);
    }
    closedir(d);
    out.insert(out.end(), files.begin(), files.end());
    for (const std::string& sub : dirs)
        walk_order(sub, out);
}

bool is_file(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Records the files the walk is about to queue, in order. The walk asks the
// exclusion test of every file just before it queues it.
struct walk_log_t {
    std::mutex m;
    std::vector<std::string> files;
    size_t count() {
        std::lock_guard<std::mutex> lock(m);
        return files.size();
    }
    void attach(kavexd_settings_t& settings) {
        settings.is_excluded = [this](const std::string& p) {
            if (is_file(p)) {
                std::lock_guard<std::mutex> lock(m);
                files.push_back(p);
            }
            return false;
        };
    }
};

class Scanner : public testing::Test {
protected:
    temp_dir_t dir;
    boost::asio::io_service io;
    boost::asio::executor_work_guard<boost::asio::io_service::executor_type> work{io.get_executor()};
    std::thread io_thread{[this] { io.run(); }};
    std::unique_ptr<standin_daemon_t> daemon;
    std::unique_ptr<kavexd_scanner_t> scanner;
    events_t events;
    kavexd_settings_t settings;

    void start_daemon(const std::vector<std::string>& test_lines = {}) {
        daemon.reset(new standin_daemon_t(dir.path(), test_lines));
        ASSERT_EQ(0, daemon->start()) << daemon->start_output();
    }
    std::string socket() const { return dir.path() + "/daemon.sock"; }
    void make_scanner(size_t queue_bound = kavexd_scanner_t::default_queue_bound) {
        scanner.reset(new kavexd_scanner_t(io, socket(), queue_bound));
        events.connect(*scanner);
    }
    void TearDown() override {
        scanner.reset();
        work.reset();
        io_thread.join();
        current_logger().verbosity(log_t::warning);
    }
};

} // namespace

TEST_F(Scanner, ReportsExactlyTheInfectedFiles) {
    start_daemon();
    make_scanner();
    std::set<std::string> expected;
    uint64_t bytes = 0;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "d" + std::to_string(i % 3) + "/e" + std::to_string(i % 2) + "/f" + std::to_string(i);
        const std::string content = i % 7 == 0 ? infected + std::to_string(i) : std::string(i * 100, 'x');
        const std::string path = dir.write("tree/" + name, content);
        bytes += content.size();
        if (i % 7 == 0)
            expected.insert(path);
    }
    EXPECT_EQ(0.0, scanner->progress());
    scanner->scan(dir.path() + "/tree", settings);
    ASSERT_TRUE(events.wait_for("scanned"));
    EXPECT_EQ(expected, events.result_paths());
    for (const daemon_result_t& r : events.results) {
        EXPECT_FALSE(r.error());
        EXPECT_EQ(std::vector<std::string>{r.path() + " infected with Test.Kavex.Virus"}, r.report());
    }
    EXPECT_EQ(30u, scanner->scanned());
    EXPECT_EQ(1.0, scanner->progress());
    EXPECT_EQ(bytes, scanner->total_scan_size());
    EXPECT_EQ("", scanner->current_file());
    // Results may follow the end of the walk, never the end of the scan.
    EXPECT_EQ("scanned", events.log.back());
    EXPECT_EQ(1, std::count(events.log.begin(), events.log.end() - 1, "produced"));
    EXPECT_EQ(251234u, scanner->get_virus_records_number());
}

TEST_F(Scanner, ANewScansCountersStartAtZeroWhenItIsAccepted) {
    // A window polls the counters as soon as a scan has started; the last
    // scan's figures must not show through as this one's.
    start_daemon();
    make_scanner();
    for (int i = 0; i < 12; ++i)
        dir.write("full/f" + std::to_string(i), std::string(100, 'x'));
    ::mkdir((dir.path() + "/empty").c_str(), 0700);
    scanner->scan(dir.path() + "/full", settings);
    ASSERT_TRUE(events.wait_for("scanned"));
    ASSERT_EQ(12u, scanner->scanned());

    scanner->scan(dir.path() + "/empty", settings);
    EXPECT_EQ(0u, scanner->scanned());
    EXPECT_EQ(0u, scanner->total_scan_size());
    EXPECT_EQ(0.0, scanner->progress());
    ASSERT_TRUE(events.wait_for("scanned", 2));
    EXPECT_EQ(0u, scanner->scanned());
}

TEST_F(Scanner, FilesOfADirectoryBeforeItsSubdirectoriesDepthFirst) {
    make_scanner();
    dir.write("root/s/c", "c");
    dir.write("root/s/t/d", "d");
    dir.write("root/a", "a");
    dir.write("root/u/e", "e");
    dir.write("root/b", "b");
    std::mutex m;
    std::vector<std::string> files;
    const std::string root = dir.path() + "/root";
    // The walk asks the exclusion test of every file in the order it queues
    // them; excluding them keeps the daemon out of it.
    settings.is_excluded = [&](const std::string& p) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        std::lock_guard<std::mutex> lock(m);
        files.push_back(p.substr(root.size()));
        return true;
    };
    scanner->scan(root, settings);
    ASSERT_TRUE(events.wait_for("scanned"));
    ASSERT_EQ(5u, files.size());
    // a and b in directory order, then each subdirectory finished before the next.
    EXPECT_EQ((std::set<std::string>{"/a", "/b"}), std::set<std::string>(files.begin(), files.begin() + 2));
    const std::vector<std::string> rest(files.begin() + 2, files.end());
    const std::vector<std::string> s_first = {"/s/c", "/s/t/d", "/u/e"};
    const std::vector<std::string> u_first = {"/u/e", "/s/c", "/s/t/d"};
    EXPECT_TRUE(rest == s_first || rest == u_first) << rest[0] << " " << rest[1] << " " << rest[2];
    EXPECT_EQ(0u, scanner->scanned());
}

// Every way a file of a request can end when the daemon goes away: after the
// daemon's return it is answered; a file without an answer twice, or every
// file still waiting when the daemon does not come back, is reported with
// the transport error, once; where the walk stopped, each file of the
// folder it was in and each folder it did not walk is reported. Nothing is
// passed over, nothing counted as answered that was not.
TEST_F(Scanner, EveryFileOfARequestIsAnsweredOrReported) {
    enum after_t {
        wait_out,    // nobody reports on the daemon: the wait's bound passes
        not_started, // daemon_answers(false)
        answers,     // daemon_answers(true), the same daemon
        restarted,   // a new daemon, then daemon_answers(true)
    };
    enum fault_t { none, killed, stopped };
    const size_t files = 10;
    const struct row_t {
        const char* name;
        bool running;
        std::vector<std::string> test_lines;
        fault_t fault; // done to the daemon once four requests are in flight
        after_t after;
        bool all_reported;
        boost::system::error_code error;
    } rows[] = {
        {"dead, not started again", false, {}, none, not_started, true, make_error_code(networkd_cannot_connect)},
        {"dead, nobody reports", false, {}, none, wait_out, true, make_error_code(networkd_cannot_connect)},
        {"killed while answering, back", true, {"DelayMs = 400"}, killed, restarted, false, {}},
        {"replies broken off", true, {"CloseMidReply = 2"}, none, answers, false, {}},
        {"absurd replies, twice each",
         true,
         {"Absurd = list"},
         none,
         answers,
         true,
         make_error_code(networkd_io_error)},
        {"stopped, replaced", true, {"DelayMs = 400"}, stopped, restarted, false, {}},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        temp_dir_t home;
        standin_daemon_t first(home.path(), row.test_lines);
        std::unique_ptr<standin_daemon_t> second;
        if (row.running) {
            ASSERT_EQ(0, first.start()) << first.start_output();
        }
        std::set<std::string> all;
        std::string threat;
        for (size_t i = 0; i < files; ++i)
            all.insert(home.write("t/f" + std::to_string(i), i == 7 ? infected : "clean"));
        threat = home.path() + "/t/f7";
        for (const char* sub : {"t/a/g", "t/b/h"})
            home.write(sub, "clean");
        kavexd_scanner_t::bounds_t bounds;
        bounds.wait_ms = row.after == wait_out ? 300 : 60000;
        bounds.probe_after_ms = 300;
        bounds.probe_deadline_ms = 300;
        // A small queue: the walk is still in the first folder when the
        // daemon is given up.
        kavexd_scanner_t scanner(io, first.socket(), 3, bounds);
        events_t seen;
        seen.connect(scanner);
        std::mutex m;
        std::condition_variable cv;
        int lost = 0;
        scanner.on_daemon_lost.connect([&] {
            std::lock_guard<std::mutex> lock(m);
            ++lost;
            cv.notify_all();
        });
        kavexd_settings_t plain;
        scanner.scan(home.path() + "/t", plain);
        pid_t pid = 0;
        if (row.fault != none) {
            ASSERT_TRUE(eventually([&] { return count_requests(first.recorded()) >= 4; }));
            std::ifstream(first.pid_file()) >> pid;
            ASSERT_GT(pid, 0);
            ASSERT_EQ(0, ::kill(pid, row.fault == killed ? SIGKILL : SIGSTOP));
        }
        // Each loss is answered as the row says, until the scan ends.
        int handled = 0;
        while (!seen.wait_for_within("scanned", std::chrono::milliseconds(20))) {
            {
                std::unique_lock<std::mutex> lock(m);
                if (lost == handled)
                    continue;
                handled = lost;
            }
            if (row.after == restarted && !second) {
                ::kill(pid, SIGKILL);
                second.reset(new standin_daemon_t(home.path()));
                ASSERT_EQ(0, second->start()) << second->start_output();
            }
            if (row.after != wait_out)
                scanner.daemon_answers(row.after != not_started);
        }
        EXPECT_GE(lost, 1);
        std::lock_guard<std::mutex> lock(seen.m);
        std::set<std::string> reported;
        for (const daemon_result_t& r : seen.results) {
            EXPECT_TRUE(reported.insert(r.path()).second) << r.path();
            if (r.path() != threat || row.all_reported) {
                EXPECT_EQ(row.error, r.error()) << r.path();
            }
        }
        if (row.all_reported) {
            std::set<std::string> expected = all;
            // The folders the walk had not come to are listed as such.
            if (row.error == make_error_code(networkd_cannot_connect)) {
                expected.insert(home.path() + "/t/a/");
                expected.insert(home.path() + "/t/b/");
            } else {
                expected.insert(home.path() + "/t/a/g");
                expected.insert(home.path() + "/t/b/h");
            }
            EXPECT_EQ(expected, reported);
            EXPECT_EQ(0u, scanner.answered());
        } else {
            // Everything answered, the threat found, nothing left unscanned.
            EXPECT_EQ(std::set<std::string>{threat}, reported);
            EXPECT_FALSE(seen.results.at(0).error());
            // The threat is reported of the file the walk found, sent again
            // or not.
            ASSERT_TRUE(seen.results.at(0).sent());
            EXPECT_TRUE(*seen.results.at(0).sent() == *fileact::file_identity_t::of(threat));
            EXPECT_FALSE(seen.results.at(0).changed_while_read());
            EXPECT_EQ(files + 2, scanner.answered());
            EXPECT_EQ(files + 2, scanner.scanned());
        }
    }
}

TEST_F(Scanner, SizeLimitExclusionAndRemotePaths) {
    start_daemon();
    make_scanner();
    const std::string at_limit = dir.write("t/at-limit", infected + "1"); // 20 bytes
    dir.write("t/over-limit", infected + "12");                           // 21 bytes
    dir.write("t/skip/inside", infected);
    const std::string remote_chosen = dir.write("t/net-chosen/f", infected);
    dir.write("t/net-other/f", infected);
    std::mutex m;
    std::vector<std::string> asked_selected;
    settings.max_file_size = 20;
    settings.is_excluded = [](const std::string& p) { return p.find("/skip") != std::string::npos; };
    settings.is_remote = [](const std::string& p) { return p.find("/net-") != std::string::npos; };
    settings.is_selected_remote = [&](const std::string& p) {
        std::lock_guard<std::mutex> lock(m);
        asked_selected.push_back(p);
        return p.find("/net-chosen") != std::string::npos;
    };
    scanner->scan(dir.path() + "/t", settings);
    ASSERT_TRUE(events.wait_for("scanned"));
    EXPECT_EQ((std::set<std::string>{at_limit, remote_chosen}), events.result_paths());
    EXPECT_EQ(2u, scanner->scanned());
    for (const std::string& p : asked_selected)
        EXPECT_NE(std::string::npos, p.find("/net-")) << p;
}

TEST_F(Scanner, SymbolicLinks) {
    start_daemon();
    const std::string outside = dir.write("outside/virus", infected);
    const std::string inside = dir.write("elsewhere/deep/virus", infected);
    dir.write("t/plain", "clean");
    symlink(outside.c_str(), (dir.path() + "/t/to-file").c_str());
    symlink((dir.path() + "/elsewhere").c_str(), (dir.path() + "/t/to-dir").c_str());
    struct row_t {
        bool follow;
        std::set<std::string> expected;
    } rows[] = {
        {false, {dir.path() + "/t/to-file"}},
        {true, {dir.path() + "/t/to-file", dir.path() + "/t/to-dir/deep/virus"}},
    };
    make_scanner();
    size_t done = 0;
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.follow);
        {
            std::lock_guard<std::mutex> lock(events.m);
            events.results.clear();
        }
        settings.follow_links = row.follow;
        scanner->scan(dir.path() + "/t", settings);
        ASSERT_TRUE(events.wait_for("scanned", ++done));
        EXPECT_EQ(row.expected, events.result_paths());
    }
    // A link given to the scan is always followed.
    {
        std::lock_guard<std::mutex> lock(events.m);
        events.results.clear();
    }
    settings.follow_links = false;
    scanner->scan(dir.path() + "/t/to-dir", settings);
    ASSERT_TRUE(events.wait_for("scanned", ++done));
    EXPECT_EQ(std::set<std::string>{dir.path() + "/t/to-dir/deep/virus"}, events.result_paths());
    (void)inside;
}

// Not a fixture test: the walk runs in a forked child, and the parent must
// have no other threads when it forks.
TEST(ScannerWalk, UnreadableDirectoryIsReportedAndTheWalkGoesOn) {
    temp_dir_t dir;
    const std::string root = dir.path() + "/t";
    dir.write("t/closed/hidden", "x");
    dir.write("t/open/seen", "x");
    chmod(dir.path().c_str(), 0755);
    chmod(root.c_str(), 0755);
    chmod((root + "/open").c_str(), 0755);
    chmod((root + "/open/seen").c_str(), 0644);
    chmod((root + "/closed").c_str(), 0);

    // Permissions do not stop root: run the walk as an unprivileged user then.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::string out;
        {
            boost::asio::io_service child_io;
            kavexd_scanner_t s(child_io, dir.path() + "/none.sock");
            std::mutex m;
            kavexd_settings_t st;
            st.is_excluded = [&](const std::string& p) {
                std::lock_guard<std::mutex> lock(m);
                out += "walk " + p + "\n";
                return p.find("seen") != std::string::npos;
            };
            s.on_permission_denied.connect([&](const daemon_result_t& r) {
                std::lock_guard<std::mutex> lock(m);
                out += "denied " + r.path() + " code " + std::to_string(r.code()) + "\n";
                for (const std::string& l : r.report())
                    out += "line " + l + "\n";
            });
            s.scan(root, st);
            child_io.run(); // returns once both completion notices have run
        }
        if (write(fds[1], out.data(), out.size()) < 0)
            _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(std::string::npos, out.find("denied " + root + "/closed/ code 1\nline " + root +
                                          "/closed/ - scanning of this object is aborted (Permission denied)\n"))
        << out;
    EXPECT_EQ(out.find("denied "), out.rfind("denied ")) << "exactly one: " << out;
    EXPECT_NE(std::string::npos, out.find("walk " + root + "/open/seen\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("hidden")) << out;
}

TEST_F(Scanner, PauseHoldsEveryRequestUntilContinue) {
    start_daemon();
    make_scanner();
    for (int i = 0; i < 20; ++i)
        dir.write("t/f" + std::to_string(i), infected);
    daemon->forget();
    scanner->pause();
    EXPECT_TRUE(scanner->is_paused());
    scanner->scan(dir.path() + "/t", settings);
    ASSERT_TRUE(events.wait_for("produced"));
    // The walk has queued everything; four threads wait, none has asked the daemon.
    EXPECT_TRUE(eventually([&] { return scanner->scanned() == 4; }));
    EXPECT_EQ(0u, count_requests(daemon->recorded()));
    EXPECT_TRUE(events.results.empty());
    scanner->cont();
    EXPECT_FALSE(scanner->is_paused());
    ASSERT_TRUE(events.wait_for("scanned"));
    EXPECT_EQ(20u, count_requests(daemon->recorded()));
    EXPECT_EQ(20u, events.result_paths().size());
}

TEST_F(Scanner, ProgressIsOneWhileTheLastFileIsStillScanned) {
    start_daemon({"DelayMs = 300"});
    make_scanner();
    const std::string file = dir.write("slow", "clean");
    scanner->scan(file, settings);
    ASSERT_TRUE(eventually([&] { return scanner->current_file() == file; }));
    EXPECT_EQ(1.0, scanner->progress());
    EXPECT_EQ(1u, scanner->scanned());
    ASSERT_TRUE(events.wait_for("scanned"));
    EXPECT_EQ("", scanner->current_file());
    EXPECT_EQ(5u, scanner->total_scan_size());
}

TEST_F(Scanner, StopEmptiesTheQueueAndStillCompletesInOrder) {
    start_daemon({"DelayMs = 100"});
    make_scanner();
    for (int i = 0; i < 60; ++i)
        dir.write("t/f" + std::to_string(i), infected);
    scanner->scan(dir.path() + "/t", settings);
    ASSERT_TRUE(events.wait_for("produced"));
    ASSERT_TRUE(eventually([&] { return scanner->scanned() > 0; }));
    scanner->stop();
    ASSERT_TRUE(events.wait_for("scanned"));
    EXPECT_LT(scanner->scanned(), 60u);
    std::lock_guard<std::mutex> lock(events.m);
    const auto produced = std::find(events.log.begin(), events.log.end(), "produced");
    const auto scanned = std::find(events.log.begin(), events.log.end(), "scanned");
    EXPECT_LT(produced, scanned);
}

TEST_F(Scanner, NoResultOfAStoppedScanAfterItsCompletion) {
    // Each request takes a while, so the stop finds every thread inside one
    // while the supervisor already waits for them.
    start_daemon({"DelayMs = 400"});
    make_scanner();
    for (int i = 0; i < 4; ++i)
        dir.write("t/f" + std::to_string(i), infected);
    scanner->scan(dir.path() + "/t", settings);
    ASSERT_TRUE(events.wait_for("produced"));
    ASSERT_TRUE(eventually([&] { return scanner->scanned() == 4; }));
    scanner->stop();
    ASSERT_TRUE(events.wait_for("scanned"));
    // The next scan on the same scanner sees only its own result.
    const std::string next = dir.write("next", infected);
    scanner->scan(next, settings);
    ASSERT_TRUE(events.wait_for("scanned", 2));
    scanner.reset(); // joins every thread, so late emissions would be in by now
    std::lock_guard<std::mutex> lock(events.m);
    const auto first_end = std::find(events.log.begin(), events.log.end(), "scanned");
    for (auto it = first_end; it != events.log.end(); ++it)
        EXPECT_TRUE(it->find("result " + dir.path() + "/t/") != 0) << *it;
    EXPECT_NE(events.log.end(), std::find(events.log.begin(), events.log.end(), "result " + next));
}

TEST_F(Scanner, TreesWiderAndDeeperThanTheQueueAreScannedWholeInWalkOrder) {
    // A queue of 8 paths against a directory of 80 files and a chain 30
    // directories deep with files on every level.
    const size_t bound = 8;
    start_daemon();
    make_scanner(bound);
    std::set<std::string> expected;
    uint64_t bytes = 0;
    for (size_t i = 0; i < 10 * bound; ++i) {
        const std::string content = i % 9 == 0 ? infected : std::string(i, 'x');
        const std::string p = dir.write("t/wide/f" + std::to_string(i), content);
        bytes += content.size();
        if (i % 9 == 0)
            expected.insert(p);
    }
    std::string chain = "t/deep";
    for (int level = 0; level < 30; ++level) {
        chain += "/l" + std::to_string(level);
        const std::string content = level % 7 == 3 ? infected : "clean";
        const std::string p = dir.write(chain + "/a", content);
        dir.write(chain + "/b", "clean");
        bytes += content.size() + 5;
        if (level % 7 == 3)
            expected.insert(p);
    }
    std::vector<std::string> order;
    walk_order(dir.path() + "/t", order);
    ASSERT_EQ(10 * bound + 60, order.size());

    walk_log_t walk;
    walk.attach(settings);
    daemon->forget();
    scanner->scan(dir.path() + "/t", settings);
    ASSERT_TRUE(events.wait_for("scanned"));
    EXPECT_EQ(order, walk.files);
    EXPECT_EQ(expected, events.result_paths());
    EXPECT_EQ(order.size(), scanner->scanned());
    EXPECT_EQ(order.size(), count_requests(daemon->recorded()));
    EXPECT_EQ(1.0, scanner->progress());
    EXPECT_EQ(bytes, scanner->total_scan_size());
}

TEST_F(Scanner, AFullQueueHoldsTheWalkUntilContinue) {
    const size_t bound = 5;
    start_daemon();
    make_scanner(bound);
    const size_t files = 10 * bound;
    for (size_t i = 0; i < files; ++i)
        dir.write("t/f" + std::to_string(i), infected);
    walk_log_t walk;
    walk.attach(settings);
    scanner->pause();
    scanner->scan(dir.path() + "/t", settings);
    // Four threads hold a file each before their first request; the walk
    // fills the queue and waits with the next file in hand (once the queue
    // has been full it waits until it is half empty).
    const size_t most = 4 + bound + 1;
    ASSERT_TRUE(eventually([&] { return walk.count() > bound && scanner->scanned() == 4; }))
        << walk.count() << " files walked, " << scanner->scanned() << " taken";
    // Once the walk waits for room it goes no further while the scanning
    // threads are paused: what it walked by then is all it walks. A walk that
    // ignored the bound would never wait.
    ASSERT_TRUE(eventually([&] { return scanner->walk_waits_for_room(); })) << walk.count() << " files walked";
    EXPECT_LE(walk.count(), most);
    EXPECT_EQ(0u, events.log.size());
    scanner->cont();
    ASSERT_TRUE(events.wait_for("scanned"));
    EXPECT_EQ(files, walk.count());
    EXPECT_EQ(files, scanner->scanned());
    EXPECT_EQ(files, events.result_paths().size());
    EXPECT_EQ(1.0, scanner->progress());
}

TEST_F(Scanner, StopWhileTheWalkWaitsOnAFullQueueEndsAtOnce) {
    const size_t bound = 5;
    start_daemon();
    make_scanner(bound);
    for (size_t i = 0; i < 10 * bound; ++i)
        dir.write("t/f" + std::to_string(i), infected);
    dir.write("t/sub/g", infected);
    walk_log_t walk;
    walk.attach(settings);
    daemon->forget();
    scanner->pause();
    scanner->scan(dir.path() + "/t", settings);
    ASSERT_TRUE(eventually([&] { return walk.count() > bound && scanner->scanned() == 4; }))
        << walk.count() << " files walked, " << scanner->scanned() << " taken";
    scanner->stop();
    ASSERT_TRUE(events.wait_for("scanned"));
    // The walk went no further than a full queue (had it gone on once the
    // scanning threads were gone, it would have counted every file), and no
    // request was made.
    EXPECT_LE(walk.count(), 4 + bound + 1);
    EXPECT_EQ(0u, count_requests(daemon->recorded()));
    EXPECT_TRUE(events.results.empty());
    EXPECT_FALSE(scanner->is_paused());
    std::lock_guard<std::mutex> lock(events.m);
    EXPECT_EQ((std::vector<std::string>{"produced", "scanned"}), events.log);
}

TEST_F(Scanner, ATreeThatChangesWhileWalkedStillEnds) {
    const size_t bound = 4;
    start_daemon();
    make_scanner(bound);
    std::set<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string p =
            dir.write("t/stable/d" + std::to_string(i % 4) + "/f" + std::to_string(i), i % 5 == 0 ? infected : "clean");
        if (i % 5 == 0)
            expected.insert(p);
    }
    const std::string churn = dir.path() + "/t/churn";
    std::atomic<bool> done(false);
    // Files and directories come and go, and directories move between two
    // parents, all while the walk is under way (the queue keeps it slow).
    std::thread mutator([&] {
        std::filesystem::create_directories(churn + "/x");
        std::filesystem::create_directories(churn + "/y");
        std::error_code ec;
        for (int i = 0; i < 2000 && !done; ++i) {
            const std::string n = std::to_string(i % 50);
            std::ofstream(churn + "/x/f" + n) << "clean";
            std::filesystem::create_directories(churn + "/x/d" + n + "/inner", ec);
            std::ofstream(churn + "/x/d" + n + "/inner/g") << "clean";
            std::filesystem::rename(churn + "/x/d" + n, churn + "/y/d" + n, ec);
            std::filesystem::remove(churn + "/x/f" + std::to_string((i + 25) % 50), ec);
            std::filesystem::remove_all(churn + "/y/d" + std::to_string((i + 25) % 50), ec);
        }
    });
    scanner->scan(dir.path() + "/t", settings);
    const bool ended = events.wait_for("scanned");
    done = true;
    mutator.join();
    ASSERT_TRUE(ended);
    // Every stable infected file is reported; anything else reported is a
    // file of the churn that vanished or was moved before its request.
    const std::set<std::string> got = events.result_paths();
    for (const std::string& p : expected)
        EXPECT_EQ(1u, got.count(p)) << p;
    for (const std::string& p : got)
        EXPECT_TRUE(expected.count(p) || p.find(churn) == 0) << p;
    EXPECT_EQ(1.0, scanner->progress());
}

// Each answer carries the file its path named when it went to the daemon,
// and says whether that file changed while the daemon read it: here a clean
// document is renamed over one file after the daemon has read it and
// before it answers.
TEST_F(Scanner, EachResultCarriesTheFileAsSentAndWhetherItChangedWhileRead) {
    const std::string hold = dir.path() + "/hold";
    ::mkdir(hold.c_str(), 0755);
    start_daemon({"HoldAfterReadFor = RACED", "HoldDir = " + hold});
    make_scanner();
    const std::string plain = dir.write("tree/plain", infected);
    const std::string raced = dir.write("tree/RACED", infected);
    const boost::optional<fileact::file_identity_t> plain_sent = fileact::file_identity_t::of(plain);
    const boost::optional<fileact::file_identity_t> raced_sent = fileact::file_identity_t::of(raced);
    scanner->scan(dir.path() + "/tree", settings);
    const auto read = [&] { return ::access((hold + "/read").c_str(), F_OK) == 0; };
    for (int i = 0; i < 12000 && !read(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(read());
    dir.write("clean", "a clean document");
    ASSERT_EQ(0, ::rename((dir.path() + "/clean").c_str(), raced.c_str()));
    std::ofstream(hold + "/go").flush();
    ASSERT_TRUE(events.wait_for("scanned"));
    ASSERT_EQ((std::set<std::string>{plain, raced}), events.result_paths());
    for (const daemon_result_t& r : events.results) {
        SCOPED_TRACE(r.path());
        ASSERT_TRUE(r.sent());
        EXPECT_TRUE(*r.sent() == *(r.path() == raced ? raced_sent : plain_sent));
        EXPECT_EQ(r.path() == raced, r.changed_while_read());
    }
}

// An answer is about the walked file only when the path led the daemon
// through the folders the walk went through: a folder of the path renamed
// or exchanged after the walk looked at the file, in a folder other users
// may write to, and put back once the daemon has read another file at the
// path, makes it a file that changed while it was scanned, though the
// walked file never changed. Such a folder that gained an entry before the
// path went to the daemon, folders only root may change that gain entries
// while it reads (as /tmp does all the time), and a path through a link
// leave the answer about the walked file.
TEST_F(Scanner, AFolderOfThePathMovedWhileTheDaemonReadChangedTheFile) {
    const std::string hold = dir.path() + "/hold";
    ::mkdir(hold.c_str(), 0755);
    start_daemon({"HoldBeforeReadFor = HELD", "HoldAfterReadFor = HELD", "HoldDir = " + hold});
    make_scanner();
    const std::string top = dir.path() + "/t";
    const auto in_top = [top](const std::string& name) { return top + "/" + name; };
    const auto exchange = [in_top](const std::string& a, const std::string& b) {
        ASSERT_EQ(0, ::renameat2(AT_FDCWD, in_top(a).c_str(), AT_FDCWD, in_top(b).c_str(), RENAME_EXCHANGE))
            << std::strerror(errno);
    };
    const auto move = [in_top](const std::string& from, const std::string& to) {
        ASSERT_EQ(0, ::rename(in_top(from).c_str(), in_top(to).c_str())) << std::strerror(errno);
    };
    // Until the file system's clock has passed the last change of the
    // paths, so that a request that goes out from now on goes out after it.
    const auto clock_past = [](const std::vector<std::string>& paths) {
        for (const std::string& p : paths) {
            struct statx st;
            ASSERT_EQ(0, ::statx(AT_FDCWD, p.c_str(), 0, STATX_CTIME, &st));
            // A file system that keeps whole seconds stamps up to two back.
            const int64_t margin_ns = st.stx_ctime.tv_nsec == 0 ? 2000000000 : 1000000;
            const int64_t changed = int64_t(st.stx_ctime.tv_sec) * 1000000000 + st.stx_ctime.tv_nsec;
            ASSERT_TRUE(eventually([&] {
                struct timespec now;
                ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
                return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec > changed + margin_ns;
            }));
        }
    };
    const struct row_t {
        const char* name;
        // Below the top: the files, and which are infected.
        std::vector<std::string> clean;
        std::vector<std::string> infected;
        // Folders anyone may write to.
        std::vector<std::string> open;
        std::string start;
        // The walked file.
        std::string file;
        // The scan paused: after the walk looked at the file and a
        // scanning thread took it, before its request.
        std::function<void()> before_sent;
        // After the request, before the daemon reads the file, and after it
        // read, before it answers; only for a file named HELD.
        std::function<void()> before_read;
        std::function<void()> after_read;
        bool changed;
    } rows[] = {
        {"the start's folder exchanged with a decoy while the daemon read",
         {"a/P/HELD"},
         {"a/D/HELD"},
         {"a"},
         "a/P",
         "a/P/HELD",
         nullptr,
         [&] { exchange("a/P", "a/D"); },
         [&] { exchange("a/P", "a/D"); },
         true},
        {"a folder above the start renamed away and a decoy put in its place",
         {"b/A/S/HELD"},
         {"b/A2/S/HELD"},
         {"b"},
         "b/A/S",
         "b/A/S/HELD",
         nullptr,
         [&] {
             move("b/A", "b/A.away");
             move("b/A2", "b/A");
         },
         [&] {
             move("b/A", "b/A2");
             move("b/A.away", "b/A");
         },
         true},
        {"a folder below the start exchanged with one of another folder",
         {"c/S/sub/HELD"},
         {"c/X/sub/HELD"},
         {"c/S", "c/X"},
         "c/S",
         "c/S/sub/HELD",
         nullptr,
         [&] { exchange("c/S/sub", "c/X/sub"); },
         [&] { exchange("c/S/sub", "c/X/sub"); },
         true},
        {"the file's folder, in a folder anyone may write to, gained an entry before the path went to the daemon",
         {},
         {"d/S/virus"},
         {"d"},
         "d/S",
         "d/S/virus",
         [&] {
             dir.write("t/d/S/new", "clean");
             clock_past({in_top("d/S")});
         },
         nullptr,
         nullptr,
         false},
        {"folders only root may change gained entries while the daemon read",
         {},
         {"f/S/HELD"},
         {},
         "f/S",
         "f/S/HELD",
         nullptr,
         [&] {
             dir.write("t/f/new", "clean");
             dir.write("t/f/S/new", "clean");
             dir.write("t/new", "clean");
         },
         [&] { ASSERT_EQ(0, ::chmod(in_top("f/S").c_str(), 0700)); },
         false},
        {"a start reached through a link",
         {},
         {"e/real/virus"},
         {},
         "e/link",
         "e/link/virus",
         nullptr,
         nullptr,
         nullptr,
         false},
    };
    std::filesystem::create_directories(in_top("e"));
    ASSERT_EQ(0, ::symlink("real", in_top("e/link").c_str()));
    size_t done = 0;
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& f : row.clean)
            dir.write("t/" + f, "a clean document");
        for (const std::string& f : row.infected)
            dir.write("t/" + f, infected);
        for (const std::string& d : row.open)
            ASSERT_EQ(0, ::chmod(in_top(d).c_str(), 0777));
        const std::string file = in_top(row.file);
        const boost::optional<fileact::file_identity_t> walked = fileact::file_identity_t::of(file);
        ASSERT_TRUE(walked);
        {
            std::lock_guard<std::mutex> lock(events.m);
            events.results.clear();
        }
        if (row.before_sent) {
            scanner->pause();
            scanner->scan(in_top(row.start), settings);
            ASSERT_TRUE(eventually([&] { return scanner->scanned() == 1; }));
            row.before_sent();
            scanner->cont();
        } else {
            scanner->scan(in_top(row.start), settings);
        }
        for (const char* step : {"reading", "read"}) {
            if (!row.before_read)
                break;
            const std::string said = hold + "/" + step;
            ASSERT_TRUE(eventually([&] { return ::access(said.c_str(), F_OK) == 0; })) << step;
            ::unlink(said.c_str());
            (std::string(step) == "reading" ? row.before_read : row.after_read)();
            std::ofstream(hold + "/go").flush();
        }
        ASSERT_TRUE(events.wait_for("scanned", ++done));
        std::lock_guard<std::mutex> lock(events.m);
        const auto r = std::find_if(events.results.begin(), events.results.end(),
                                    [&](const daemon_result_t& r) { return r.path() == file; });
        ASSERT_TRUE(r != events.results.end());
        EXPECT_FALSE(r->error());
        ASSERT_TRUE(r->sent());
        EXPECT_TRUE(*r->sent() == *walked);
        EXPECT_EQ(row.changed, r->changed_while_read());
    }
}

// The file an answer is about is the one the walk found, in a folder or
// given to the scan itself; what a link leads to is scanned without an
// identity, which no action goes by.
TEST_F(Scanner, TheFileAsSentIsTheOneTheWalkFound) {
    start_daemon();
    make_scanner();
    const std::string file = dir.write("t/virus", infected);
    const std::string outside = dir.write("outside/virus", infected);
    const std::string link = dir.path() + "/t/link";
    ASSERT_EQ(0, ::symlink(outside.c_str(), link.c_str()));
    const struct row_t {
        const char* name;
        std::string given;
        std::string reported;
        bool identity;
    } rows[] = {
        {"a file in a folder", dir.path() + "/t", file, true},
        {"a file given", file, file, true},
        {"a link in a folder", dir.path() + "/t", link, false},
        {"a link given", link, link, false},
    };
    size_t done = 0;
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard<std::mutex> lock(events.m);
            events.results.clear();
        }
        scanner->scan(row.given, settings);
        ASSERT_TRUE(events.wait_for("scanned", ++done));
        std::lock_guard<std::mutex> lock(events.m);
        const auto r = std::find_if(events.results.begin(), events.results.end(),
                                    [&](const daemon_result_t& r) { return r.path() == row.reported; });
        ASSERT_TRUE(r != events.results.end());
        EXPECT_FALSE(r->error());
        EXPECT_EQ(row.identity, !!r->sent());
        if (row.identity) {
            EXPECT_TRUE(*r->sent() == *fileact::file_identity_t::of(row.reported));
        }
        EXPECT_FALSE(r->changed_while_read());
    }
}

// The walk's look at a file is what its answer is about: a file written to
// after the walk came to it, before its path went to the daemon, is not the
// file the walk found, even though the daemon read it as it is now.
TEST_F(Scanner, AFileChangedAfterTheWalkCameToItChangedWhileScanned) {
    start_daemon();
    make_scanner();
    const std::string file = dir.write("t/virus", infected);
    const boost::optional<fileact::file_identity_t> walked = fileact::file_identity_t::of(file);
    // Paused, a scanning thread takes the file from the queue, and holds it
    // before its request.
    scanner->pause();
    scanner->scan(dir.path() + "/t", settings);
    ASSERT_TRUE(eventually([&] { return scanner->scanned() == 1; }));
    std::ofstream(file, std::ios::app) << " and more";
    ASSERT_TRUE(fileact::file_identity_t::of(file));
    ASSERT_TRUE(*fileact::file_identity_t::of(file) != *walked);
    scanner->cont();
    ASSERT_TRUE(events.wait_for("scanned"));
    std::lock_guard<std::mutex> lock(events.m);
    ASSERT_EQ(1u, events.results.size());
    const daemon_result_t& r = events.results.front();
    EXPECT_EQ(file, r.path());
    EXPECT_FALSE(r.error());
    ASSERT_TRUE(r.sent());
    EXPECT_TRUE(*r.sent() == *walked);
    EXPECT_TRUE(r.changed_while_read());
}
