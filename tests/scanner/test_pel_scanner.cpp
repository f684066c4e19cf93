#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/as_other_user.h"
#include "kavexdc/alloc_probe.h"
#include "base/pel_error.h"
#include "base/pel_io.h"
#include "eicar.h"
#include "kavexdc/standin_daemon.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "mount_stand_in.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanning_pathes.h"
#include "scanner_events.h"
#include "journal/journal.h"

using kavex_test::run_pending;
using kavex_test::run_until;
typedef std::vector<std::string> paths_t;

namespace {

const std::string infected = "KAVEX-TEST-INFECTED";

using kavex_test::eicar;

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size())
        ++n;
    return n;
}

std::vector<report_t> by_path(std::vector<report_t> reports) {
    std::sort(reports.begin(), reports.end(), [](const report_t& a, const report_t& b) { return a.path < b.path; });
    return reports;
}

class FrontEnd : public testing::Test {
protected:
    void SetUp() override {
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
    }
    void TearDown() override {
        scanner.reset();
        events.reset();
        run_pending();
        pel::pel_io = nullptr;
    }

    void start(const std::vector<std::string>& test_lines = {}) {
        daemon.reset(new standin_daemon_t(daemon_dir.path(), test_lines));
        ASSERT_EQ(0, daemon->start()) << daemon->start_output();
        make_scanner(daemon->socket());
    }

    void make_scanner(const std::string& socket) {
        scanner.reset(new pel::pel_scanner_t(socket));
        events.reset(new scanner_events_t(*scanner));
        scanner->set_enabled(true);
        scanner->set_es_rights(true);
    }

    // One scan, run to its end.
    void scan(const paths_t& paths, const paths_t& excluded = {}, bool automatic = false, int max_kb = 0) {
        const int before = events->finished;
        scanner->scan(paths, automatic, excluded, false, 0, max_kb);
        ASSERT_TRUE(eventually([&] { return events->finished > before; }));
    }

    bool requested(const std::string& path) const { return daemon->recorded().find(path) != std::string::npos; }

    std::string file(const std::string& name, const std::string& content = "nothing to see") {
        return tree.write(name, content);
    }

    temp_dir_t daemon_dir;
    temp_dir_t tree;
    mount_stand_in_t mount{"/dev/sda1 on / type ext4 (rw)\n"};
    std::unique_ptr<pel::pel_io_t> queue;
    std::unique_ptr<standin_daemon_t> daemon;
    std::unique_ptr<pel::pel_scanner_t> scanner;
    std::unique_ptr<scanner_events_t> events;
};

} // namespace

TEST_F(FrontEnd, MarkedFilesReachResultReportWithTheDaemonsLines) {
    start();
    const std::string a = file("a.txt", "start " + infected + " end");
    const std::string b = file("sub/b.bin", eicar());
    const std::string d = file("sub/deep/d.doc", "KAVEX-TEST-ADWARE");
    file("clean.txt");
    file("sub/deep/clean2.txt");

    scan({tree.path()}, {}, true);

    const std::vector<report_t> reports = by_path(events->reports());
    ASSERT_EQ(3u, reports.size());
    EXPECT_EQ(a, reports[0].path);
    EXPECT_EQ(paths_t{a + " infected with Test.Kavex.Virus"}, reports[0].lines);
    EXPECT_EQ(b, reports[1].path);
    EXPECT_EQ(paths_t{b + " infected with EICAR Test File (NOT a Virus!)"}, reports[1].lines);
    EXPECT_EQ(d, reports[2].path);
    EXPECT_EQ(paths_t{d + " contains an advertising software Test.Kavex.Adware"}, reports[2].lines);
    for (const report_t& r : reports) {
        EXPECT_TRUE(r.automatic);
        EXPECT_NE(std::this_thread::get_id(), r.thread);
    }
    EXPECT_EQ(1, events->started);
    EXPECT_EQ(1, events->finished);
    EXPECT_NE(std::this_thread::get_id(), events->finished_thread());
    EXPECT_FALSE(scanner->is_active());
    EXPECT_TRUE(scanner->is_path_producing_done());
    EXPECT_EQ(5u, scanner->scanned());
    EXPECT_DOUBLE_EQ(1.0, scanner->progress());
    EXPECT_GE(scanner->time(), 0);
    EXPECT_EQ(251234u, scanner->get_virus_records_number());
}

TEST_F(FrontEnd, CodeOneWithoutLinesIsAReadError) {
    start({"ReadErrorFor = broken"});
    const std::string broken = file("broken.dat");
    const std::string bad = file("bad.txt", infected);
    file("fine.txt");

    scan({tree.path()});

    const std::vector<report_t> reports = by_path(events->reports());
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(bad, reports[0].path);
    EXPECT_EQ(paths_t{bad + " infected with Test.Kavex.Virus"}, reports[0].lines);
    EXPECT_EQ(broken, reports[1].path);
    EXPECT_EQ(paths_t{broken + " - read error!"}, reports[1].lines);
    EXPECT_FALSE(reports[1].automatic);
}

// Every object of a scan ends with a verdict: answered (after the daemon's
// return, if it went away), or reported as not scanned with the reason, and
// counted apart from the objects scanned; a non-clean answer without report
// lines is a threat. The daemon's loss is told to whoever looks after it,
// whose report decides between sending again and giving up.
TEST_F(FrontEnd, EveryObjectEndsWithAVerdict) {
    const std::string refused = " - scanning of this object is aborted (can't connect to kavexd)";
    const std::string named = " infected with Test.Kavex.Virus";
    const struct row_t {
        const char* name;
        bool daemon;
        std::vector<std::string> test_lines;
        std::vector<std::pair<std::string, std::string>> files; // name, content
        bool folder;                                            // the folder, not each file
        bool answers;                                           // what the daemon's check reports
        size_t reported;
        std::string line; // the line of each reported object, after its path
        uint64_t scanned;
        uint64_t not_scanned;
    } rows[] = {
        {"nobody listens, one file", false, {}, {{"a.txt", "x"}}, false, false, 1, refused, 0, 1},
        {"nobody listens, a folder",
         false,
         {},
         {{"1", "x"}, {"2", "x"}, {"3", "x"}, {"4", "x"}, {"5", "x"}, {"6", "x"}},
         true,
         false,
         6,
         refused,
         0,
         6},
        {"a reply broken off, the daemon still there",
         true,
         {"CloseMidReply = 1"},
         {{"1", "x"}, {"2", "x"}, {"3", "x"}},
         true,
         true,
         0,
         "",
         3,
         0},
        {"a threat named without a report",
         true,
         {"NoReportFor = quiet"},
         {{"quiet.exe", infected}, {"loud.txt", "x"}},
         true,
         true,
         1,
         named,
         2,
         0},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        temp_dir_t files;
        std::unique_ptr<standin_daemon_t> d;
        if (row.daemon) {
            d.reset(new standin_daemon_t(dir.path(), row.test_lines));
            ASSERT_EQ(0, d->start()) << d->start_output();
        }
        make_scanner(d ? d->socket() : dir.path() + "/nobody-listens.sock");
        std::atomic<int> unreachable{0};
        pel::pel_scanner_t* s = scanner.get();
        const bool answers = row.answers;
        scanner->daemon_unreachable.connect([&unreachable, s, answers] {
            ++unreachable;
            s->daemon_answers(answers);
        });
        paths_t paths;
        for (const auto& f : row.files)
            paths.push_back(files.write("t/" + f.first, f.second));
        scan(row.folder ? paths_t{files.path() + "/t"} : paths);
        const std::vector<report_t> reports = events->reports();
        EXPECT_EQ(row.reported, reports.size());
        for (const report_t& r : reports) {
            EXPECT_EQ(1u, std::count(paths.begin(), paths.end(), r.path)) << r.path;
            EXPECT_EQ(paths_t{r.path + row.line}, r.lines);
        }
        EXPECT_EQ(row.scanned, scanner->scanned());
        EXPECT_EQ(row.not_scanned, scanner->not_scanned());
        const pel::scan_outcome_t outcome = scanner->outcome();
        EXPECT_EQ(row.scanned, outcome.scanned);
        EXPECT_EQ(row.not_scanned, outcome.not_scanned);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(row.daemon && row.answers && row.reported ? 0 : 1, unreachable.load());
        // The scanner never closes the gate itself: that is the check's.
        EXPECT_TRUE(scanner->enabled());
        d.reset();
    }
}

// A threat the daemon named without report lines is shown as the kind its
// result code tells: the suspicious bit makes a suspicion, not an infection,
// so that what is set for suspicious files is what applies to it. The code
// tells no more than that (see answer_lines.h): an advertising program and
// a virus both carry the threat bit, a modification and a suspicion both
// the suspicious bit.
TEST_F(FrontEnd, AnAnswerWithoutLinesTakesItsKindFromTheCode) {
    start({"NoReportFor = quiet"});
    const struct {
        const char* file;
        std::string content;
        std::vector<std::string> lines; // after the path, each
    } rows[] = {
        {"quiet-infected", infected, {" infected with Test.Kavex.Virus"}},
        {"quiet-eicar", eicar(), {" infected with EICAR Test File (NOT a Virus!)"}},
        {"quiet-suspicious", "KAVEX-TEST-PROBABLY", {" probably infected with Test.Kavex.Suspect"}},
        {"quiet-modification", "KAVEX-TEST-MODIFICATION", {" probably infected with Test.Kavex.Virus"}},
        {"quiet-adware", "KAVEX-TEST-ADWARE", {" infected with Test.Kavex.Adware"}},
        {"quiet-both",
         infected + " KAVEX-TEST-PROBABLY",
         {" infected with Test.Kavex.Virus", " infected with Test.Kavex.Suspect"}},
    };
    paths_t paths;
    for (const auto& row : rows)
        paths.push_back(file(row.file, row.content));
    scan(paths);
    const std::vector<report_t> reports = events->reports();
    ASSERT_EQ(paths.size(), reports.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const auto found =
            std::find_if(reports.begin(), reports.end(), [&](const report_t& r) { return r.path == paths[i]; });
        ASSERT_NE(reports.end(), found) << paths[i];
        paths_t lines;
        for (const std::string& l : rows[i].lines)
            lines.push_back(paths[i] + l);
        EXPECT_EQ(lines, found->lines) << rows[i].file;
    }
}

// An automatic action acts on what the daemon named: a line of its own or a
// virus name. An answer with neither says only that the object is not
// clean; it is shown, and no action is taken on the file for it.
TEST_F(FrontEnd, AnAutomaticActionNeedsAnAnswerThatNamesSomething) {
    start({"NoReportFor = quiet", "NoNamesFor = nameless"});
    const struct {
        const char* file;
        std::string content;
        std::vector<std::string> lines; // after the path, each
        bool automatic;
    } rows[] = {
        {"lines", infected, {" infected with Test.Kavex.Virus"}, true},
        {"quiet-names", infected, {" infected with Test.Kavex.Virus"}, true},
        {"quiet-nameless-threat", infected, {" infected with unknown threat"}, false},
        {"quiet-nameless-suspicion", "KAVEX-TEST-PROBABLY", {" probably infected with unknown threat"}, false},
    };
    paths_t paths;
    for (const auto& row : rows)
        paths.push_back(file(row.file, row.content));
    scan(paths, {}, true);
    const std::vector<report_t> reports = events->reports();
    ASSERT_EQ(paths.size(), reports.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(rows[i].file);
        const auto found =
            std::find_if(reports.begin(), reports.end(), [&](const report_t& r) { return r.path == paths[i]; });
        ASSERT_NE(reports.end(), found);
        paths_t lines;
        for (const std::string& l : rows[i].lines)
            lines.push_back(paths[i] + l);
        EXPECT_EQ(lines, found->lines);
        EXPECT_EQ(rows[i].automatic, found->automatic);
    }
}

TEST_F(FrontEnd, EmptyScanStartsAndFinishes) {
    start();
    scan({});
    EXPECT_EQ(1, events->started);
    EXPECT_EQ(1, events->finished);
    EXPECT_TRUE(events->reports().empty());
    EXPECT_EQ(0u, scanner->scanned());
}

TEST_F(FrontEnd, SecondScanIsRefusedWhileOneRuns) {
    start();
    const std::string bad = file("dir/bad.txt", infected);
    // Paused before it starts, the scan cannot end behind the test's back.
    scanner->pause();
    scanner->scan({tree.path()}, false, {}, false, 0, 0);
    ASSERT_TRUE(scanner->is_active());
    try {
        scanner->scan({tree.path()}, true, {}, false, 0, 0);
        ADD_FAILURE() << "a second scan was accepted";
    } catch (const pel::pel_error_t& e) {
        EXPECT_EQ("scanning already active!", std::string(e.what()));
        EXPECT_EQ("", e.title());
    }
    EXPECT_EQ(1, events->started);
    EXPECT_TRUE(scanner->is_active());
    EXPECT_TRUE(scanner->is_paused());

    scanner->cont();
    ASSERT_TRUE(eventually([&] { return events->finished == 1; }));
    const std::vector<report_t> reports = events->reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(bad, reports[0].path);
    EXPECT_FALSE(reports[0].automatic);
}

TEST_F(FrontEnd, PauseHoldsEveryRequestUntilContinue) {
    start();
    paths_t files;
    for (int i = 0; i < 6; ++i)
        files.push_back(file((i % 2 ? "top/" : "top/sub/") + std::to_string(i) + ".txt"));
    // Paused before the scan starts, so that no request slips through, and
    // again once it runs, since a scan starts its stopwatch.
    scanner->pause();
    scanner->scan({tree.path()}, false, {}, false, 0, 0);
    scanner->pause();
    const int64_t elapsed = scanner->time();
    // Two seconds turn while paused: room for a request that should not be
    // made, and time that must not be counted.
    const time_t paused_at = ::time(nullptr);
    ASSERT_TRUE(eventually([paused_at] { return ::time(nullptr) > paused_at + 1; }));
    EXPECT_EQ("", daemon->recorded());
    EXPECT_EQ(0.0, scanner->progress());
    EXPECT_EQ(elapsed, scanner->time());
    EXPECT_TRUE(scanner->is_paused());
    EXPECT_TRUE(scanner->is_active());

    scanner->cont();
    EXPECT_FALSE(scanner->is_paused());
    ASSERT_TRUE(eventually([&] { return events->finished == 1; }));
    for (const std::string& f : files)
        EXPECT_TRUE(requested(f)) << f;
    EXPECT_EQ(6u, scanner->scanned());
}

TEST_F(FrontEnd, StopEndsTheScanWithOneFinished) {
    start({"DelayMs = 20"});
    for (int i = 0; i < 40; ++i)
        file("many/" + std::to_string(i) + ".txt");
    scanner->pause();
    scanner->scan({tree.path()}, false, {}, false, 0, 0);
    scanner->stop();
    ASSERT_TRUE(eventually([&] { return events->finished == 1; }));
    EXPECT_FALSE(scanner->is_active());
    EXPECT_FALSE(scanner->is_paused());

    // The stopped scan announces nothing more: the next one adds exactly one.
    const std::string bad = file("bad.txt", infected);
    scan({bad});
    EXPECT_EQ(2, events->finished);
    EXPECT_EQ(2, events->started);
    ASSERT_EQ(1u, events->reports().size());
    EXPECT_EQ(bad, events->reports()[0].path);
}

// A closed gate keeps scans away and refuses cures: a refused cure is not
// cured, and says why.
TEST_F(FrontEnd, GatesKeepScansAndCuresAway) {
    start();
    const std::string bad = file("bad.txt", "a" + infected + "b");
    const std::string blocked = "Blocked by the administrator: You are not allowed to start Scanner.";
    const struct {
        bool enabled, rights;
        std::string reason;
    } closed[] = {{false, false, blocked}, {true, false, blocked}, {false, true, "Scanner is not available"}};
    for (const auto& g : closed) {
        scanner->set_enabled(g.enabled);
        scanner->set_es_rights(g.rights);
        EXPECT_EQ(g.enabled, scanner->enabled());
        scanner->scan({tree.path()}, false, {}, false, 0, 0);
        scanner->cure(bad, false);
        EXPECT_EQ(0, events->started);
        EXPECT_FALSE(scanner->is_active());
    }
    scanner->set_enabled(true);
    scanner->set_es_rights(true);
    scanner->cure(bad, true);
    ASSERT_TRUE(eventually([&] { return events->cured().size() == 4; }));
    const std::vector<cured_t> cured = events->cured();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pel::cure_outcome_t::not_cured, cured[i].outcome.verdict) << i;
        EXPECT_EQ(closed[i].reason, cured[i].outcome.reason) << i;
        EXPECT_EQ(bad, cured[i].outcome.path) << i;
    }
    EXPECT_EQ(pel::cure_outcome_t::cured, cured[3].outcome.verdict);
    EXPECT_EQ(1u, occurrences(daemon->recorded(), bad));
    EXPECT_EQ(0, events->started);
    EXPECT_TRUE(events->reports().empty());
}

TEST_F(FrontEnd, ExclusionsKeepFilesAwayFromTheDaemon) {
    start();
    const std::string t = tree.path();
    file("keep/a.txt");
    file("img/x.iso");
    file("img/y.iso.txt");
    file("ab/f1");
    file("abc/f2");
    std::filesystem::create_directory_symlink(t + "/ab", t + "/lnk");
    const paths_t everything = {"/keep/a.txt", "/img/x.iso", "/img/y.iso.txt", "/ab/f1", "/abc/f2"};

    const struct {
        const char* what;
        paths_t excluded;
        paths_t scanned;
        paths_t sent; // below the tree
    } cases[] = {
        {"regex", {"regex:\\.iso$"}, {t}, {"/keep/a.txt", "/img/y.iso.txt", "/ab/f1", "/abc/f2"}},
        {"directory and below", {t + "/ab"}, {t}, {"/keep/a.txt", "/img/x.iso", "/img/y.iso.txt", "/abc/f2"}},
        {"the entry itself", {t + "/ab"}, {t + "/ab", t + "/abc"}, {"/abc/f2"}},
        {"through a link", {t + "/ab"}, {t + "/lnk/f1", t + "/abc/f2"}, {"/abc/f2"}},
        {"a link as the entry", {t + "/lnk"}, {t}, {"/keep/a.txt", "/img/x.iso", "/img/y.iso.txt", "/abc/f2"}},
        {"invalid regex", {"regex:(", "regex:[z-a]"}, {t}, everything},
        {"empty matches", {"regex:x*", "regex:^"}, {t}, everything},
        {"missing directory", {t + "/missing"}, {t}, everything},
        {"exact string only", {t + "/keep/a.txt/"}, {t}, everything},
        {"root", {"/"}, {t}, {}},
    };
    for (const auto& c : cases) {
        daemon->forget();
        kavex_test::log_capture log(LOG_WARNING);
        scan(c.scanned, c.excluded);
        for (const std::string& p : everything) {
            const bool expected = std::find(c.sent.begin(), c.sent.end(), p) != c.sent.end();
            EXPECT_EQ(expected, requested(t + p)) << c.what << ": " << p;
        }
        EXPECT_EQ(0u, occurrences(daemon->recorded(), "/lnk/")) << c.what;
        if (std::string(c.what) == "invalid regex") {
            size_t skipped = 0;
            for (const auto& l : log.lines())
                skipped += l.second.find("invalid pattern skipped: regex:") != std::string::npos;
            EXPECT_EQ(2u, skipped);
        }
    }
}

TEST_F(FrontEnd, RemoteMountsAreScannedOnlyWhenNamed) {
    const std::string t = tree.path();
    mount_stand_in_t remote_mounts(
        "/dev/sda1 on / type ext4 (rw)\n"
        "server:/export on " +
        t +
        "/net share type nfs (rw)\n"
        "//winbox/s on " +
        t + "/win type cifs (rw)\n");
    start();
    const std::string local = file("local.txt");
    const std::string n = file("net share/deep/n.txt");
    const std::string w = file("win/w.txt");

    scan({t});
    EXPECT_TRUE(requested(local));
    EXPECT_FALSE(requested(n));
    EXPECT_FALSE(requested(w));

    daemon->forget();
    scan({t + "/net share", w});
    EXPECT_FALSE(requested(local));
    EXPECT_TRUE(requested(n));
    EXPECT_TRUE(requested(w));
}

TEST_F(FrontEnd, SizeLimitIsComputedIn64Bits) {
    start();
    const std::string small = file("small.bin", std::string(1025, 's'));
    const std::string big = file("big.bin");
    // Sparse: 4 GiB and 2 KiB that take no room.
    ASSERT_EQ(0, ::truncate(big.c_str(), (off_t(4) << 30) + 2048));
    const struct {
        int kb;
        bool small_sent;
    } cases[] = {{1, false}, {2, true}, {4194304, true}, {4194305, true}};
    for (const auto& c : cases) {
        daemon->forget();
        scan({tree.path()}, {}, false, c.kb);
        EXPECT_EQ(c.small_sent, requested(small)) << c.kb;
        EXPECT_FALSE(requested(big)) << c.kb;
    }
}

// Cures run one after another, each over a connection of its own: a slow
// answer holds the next cure for its bound, no longer. Every outcome comes
// back on the I/O thread.
TEST_F(FrontEnd, CuresComeBackOnTheIOThreadInOrderAndASlowOneHoldsTheNextForItsBoundOnly) {
    start({"DelayMs = 600000", "DelayFor = slow"});
    scanner->set_cure_limits([] { return pel::cure_limits(0, 2); });
    // The I/O thread is the one that announces the end of a scan.
    scan({});
    const std::thread::id io_thread = events->finished_thread();
    const std::string slow = file("slow", infected);
    const std::string c1 = file("c1", "one " + infected + " 1");
    const std::string clean = file("clean");
    const std::string c2 = file("c2", "two " + infected + " 2");
    const std::string all = file("all", infected);

    scanner->cure(slow, false);
    ASSERT_TRUE(eventually([&] { return requested(slow); }));
    scanner->cure(c1, true);
    scanner->cure(clean, true);
    scanner->cure(c2, false);
    scanner->cure(all, false);
    // The daemon still sits on the slow one; its bound ends it, and the
    // others follow in the order they were asked for.
    ASSERT_TRUE(eventually([&] { return events->cured().size() == 5; }));
    const std::vector<cured_t> cured = events->cured();
    std::vector<std::string> order;
    for (const cured_t& c : cured)
        order.push_back(c.outcome.path);
    EXPECT_EQ((paths_t{slow, c1, clean, c2, all}), order);
    const struct {
        std::string path, content;
        bool monitor;
        pel::cure_outcome_t::verdict_t verdict;
        std::string reason;
    } expected[] = {{c1, "one  1", true, pel::cure_outcome_t::cured, ""},
                    {clean, "", true, pel::cure_outcome_t::clean, ""},
                    {c2, "two  2", false, pel::cure_outcome_t::cured, ""},
                    // Cured to nothing: still cured, not incurable.
                    {all, "", false, pel::cure_outcome_t::cured, ""},
                    {slow, "", false, pel::cure_outcome_t::not_cured, "no answer within 2 seconds"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path);
        const auto found =
            std::find_if(cured.begin(), cured.end(), [&](const cured_t& c) { return c.outcome.path == e.path; });
        ASSERT_NE(cured.end(), found);
        const pel::cure_outcome_t& o = found->outcome;
        EXPECT_EQ(e.verdict, o.verdict);
        EXPECT_EQ(e.content, o.content ? *o.content : "");
        EXPECT_EQ(o.verdict == pel::cure_outcome_t::cured, o.content != nullptr);
        EXPECT_EQ(e.monitor, o.monitor);
        EXPECT_EQ(e.reason, o.reason);
        EXPECT_EQ(io_thread, found->thread);
        if (o.verdict == pel::cure_outcome_t::cured) {
            EXPECT_EQ((paths_t{o.path + " infected with Test.Kavex.Virus", o.path + " - cured!"}), o.lines);
            // The file as it was sent, for the replacement.
            ASSERT_TRUE(o.identity);
            EXPECT_EQ(*pel::file_identity_t::of(o.path), *o.identity);
        }
    }
    EXPECT_TRUE(events->reports().empty());
}

// A cure holds the file's content, and then its cured copy, once: the file
// is read into one buffer of its size and let go once sent, and the cured
// copy is shared by every copy of the outcome, not copied with it.
TEST_F(FrontEnd, ACureHoldsTheFileOnceNotAMultipleOfIt) {
    start();
    const size_t size = size_t(16) << 20;
    std::string content(size, 'x');
    content.replace(size / 2, infected.size(), infected);
    const std::string path = file("large.bin", content);
    content = std::string();
    scanner->set_cure_limits([] { return pel::cure_limits(0, 300); });
    alloc_probe::arm();
    scanner->cure(path, false);
    ASSERT_TRUE(eventually([&] { return events->cured().size() == 1; }));
    // Taken before the outcome is looked at: the floor is the file's size.
    const size_t peak = alloc_probe::peak_held();
    const pel::cure_outcome_t o = events->cured()[0].outcome;
    ASSERT_EQ(pel::cure_outcome_t::cured, o.verdict) << o.reason;
    ASSERT_TRUE(o.content);
    EXPECT_EQ(size - infected.size(), o.content->size());
    EXPECT_LT(peak, size + size / 4) << "held " << peak << " bytes at once for a file of " << size;
}

// What a cure comes to: cured or incurable only by the daemon's verdict; a
// cure that was not sent, that got no answer, or whose answer is no verdict
// is not cured, with the reason, and so is one the front end refused. The
// daemon is asked after when it could not be reached or broke off.
TEST_F(FrontEnd, ACureIsIncurableOnlyByTheDaemonsVerdict) {
    const struct row_t {
        const char* name;
        std::vector<std::string> daemon; // its test lines; none: nobody listens
        std::string file;                // its name tells the daemon's switches
        std::string content;
        int cap_kb;
        pel::cure_outcome_t::verdict_t verdict;
        std::string reason;
        std::vector<std::string> lines; // after the path, each
        int unreachable;
        // The bound of an answer in seconds; 0: the default.
        int seconds = 0;
    } rows[] = {
        {"above the cap",
         {"DelayMs = 0"},
         "big",
         std::string(2000, 'x') + infected,
         1,
         pel::cure_outcome_t::not_cured,
         "file too large",
         {},
         0},
        {"nobody listens", {}, "bad", infected, 0, pel::cure_outcome_t::not_cured, "can't connect to kavexd", {}, 1},
        {"the reply broken off",
         {"CutReplyFor = cut"},
         "cut",
         infected,
         0,
         pel::cure_outcome_t::not_cured,
         "kavexd io error",
         {},
         1},
        {"an answer that is an error",
         {"ReadErrorFor = unread"},
         "unread",
         infected,
         0,
         pel::cure_outcome_t::not_cured,
         "read error",
         {" - read error!"},
         0},
        {"incurable",
         {"IncurableFor = stuck"},
         "stuck",
         infected,
         0,
         pel::cure_outcome_t::incurable,
         "",
         {" infected with Test.Kavex.Virus", " - incurable"},
         0},
        {"the threat bit without report lines",
         {"IncurableFor = quiet", "NoReportFor = quiet"},
         "quiet",
         infected,
         0,
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat",
         {" infected with Test.Kavex.Virus"},
         0},
        {"a threat with the error bit",
         {"CureCodeFor = both=0x100011"},
         "both",
         infected,
         0,
         pel::cure_outcome_t::not_cured,
         "the daemon reported an error",
         {" infected with Test.Kavex.Virus"},
         0},
        {"a threat with the abort bit",
         {"CureCodeFor = stopped=0x100021"},
         "stopped",
         infected,
         0,
         pel::cure_outcome_t::not_cured,
         "scanning is aborted",
         {" infected with Test.Kavex.Virus"},
         0},
        {"a threat with the error bit, without report lines",
         {"CureCodeFor = mute=0x100011", "NoReportFor = mute"},
         "mute",
         infected,
         0,
         pel::cure_outcome_t::not_cured,
         "the daemon reported an error",
         {" infected with Test.Kavex.Virus"},
         0},
        {"a code with a bit nobody knows",
         {"CureCodeFor = odd=0x100401"},
         "odd",
         infected,
         0,
         pel::cure_outcome_t::not_cured,
         "the daemon's answer is not known: 0x100401",
         {" infected with Test.Kavex.Virus"},
         0},
        {"an unknown code without report lines",
         {"CureCodeFor = bare=0x100400", "NoReportFor = bare"},
         "bare",
         infected,
         0,
         pel::cure_outcome_t::not_cured,
         "the daemon's answer is not known: 0x100400",
         {" infected with Test.Kavex.Virus"},
         0},
        {"a slow answer",
         {"DelayMs = 60000", "DelayFor = slow"},
         "slow",
         infected,
         0,
         pel::cure_outcome_t::not_cured,
         "no answer within 2 seconds",
         {},
         0,
         2},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        std::unique_ptr<standin_daemon_t> d;
        if (!row.daemon.empty()) {
            d.reset(new standin_daemon_t(dir.path(), row.daemon));
            ASSERT_EQ(0, d->start()) << d->start_output();
        }
        make_scanner(d ? d->socket() : dir.path() + "/nobody-listens.sock");
        const int cap_kb = row.cap_kb;
        const int seconds = row.seconds;
        scanner->set_cure_limits([cap_kb, seconds] { return pel::cure_limits(cap_kb, seconds); });
        std::atomic<int> unreachable{0};
        scanner->daemon_unreachable.connect([&] { ++unreachable; });
        const std::string path = file(row.file, row.content);
        scanner->cure(path, true);
        ASSERT_TRUE(eventually([&] { return events->cured().size() == 1; }));
        const pel::cure_outcome_t o = events->cured()[0].outcome;
        EXPECT_EQ(path, o.path);
        EXPECT_EQ(row.verdict, o.verdict);
        EXPECT_EQ(row.reason, o.reason);
        EXPECT_FALSE(o.content);
        EXPECT_TRUE(o.monitor);
        paths_t lines;
        for (const std::string& l : row.lines)
            lines.push_back(path + l);
        EXPECT_EQ(lines, o.lines);
        EXPECT_EQ(row.unreachable, unreachable.load());
        if (d) {
            // Sent only when it could be.
            EXPECT_EQ(row.cap_kb == 0, d->recorded().find(path) != std::string::npos);
        }
        d.reset();
    }
}

// A cured code is a cure only when the daemon's lines name a threat in
// the object sent, or in a member of it: over lines that say it is fine,
// lines about another object, or none, the cured content it sent is not
// taken, and the file stays as it is.
TEST_F(FrontEnd, ACuredCodeCuresOnlyWhatTheLinesNameAThreatIn) {
    start({"CureCodeFor = OKCURED=0x100101/ok OTHERCURED=0x100101/other NOLINES=0x100101/none"});
    const struct row_t {
        const char* name;
        std::string file;
        std::string content;
        pel::cure_outcome_t::verdict_t verdict;
        std::string reason;
        // With "<path>" for the file's path.
        std::vector<std::string> lines;
        std::string cured;
    } rows[] = {
        {"'<path> - Ok' with a cured code",
         "OKCURED",
         infected,
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat",
         {"<path> - Ok"},
         ""},
        {"another object's threat with a cured code",
         "OTHERCURED",
         infected,
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat",
         {"<path>2 infected with Test.Kavex.Virus"},
         ""},
        // The lines are then made from the code and the names.
        {"no lines with a cured code",
         "NOLINES",
         infected,
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat",
         {"<path> infected with Test.Kavex.Virus"},
         ""},
        {"a threat named in a member of an archive",
         "archive.zip",
         "zip KAVEX-TEST-ARCHIVE member " + infected + " end",
         pel::cure_outcome_t::cured,
         "",
         {"<path> - archive ZIP", "><path>/inner.zip - archive ZIP",
          ">><path>/inner.zip/member.exe infected with Test.Kavex.Virus", ">><path>/inner.zip/member.exe - cured!",
          "><path>/notes.txt - Ok"},
         "zip KAVEX-TEST-ARCHIVE member  end"},
    };
    size_t asked = 0;
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = file(row.file, row.content);
        scanner->cure(path, false);
        ++asked;
        ASSERT_TRUE(eventually([&] { return events->cured().size() == asked; }));
        const pel::cure_outcome_t o = events->cured().back().outcome;
        EXPECT_EQ(path, o.path);
        EXPECT_EQ(row.verdict, o.verdict);
        EXPECT_EQ(row.reason, o.reason);
        paths_t lines;
        for (std::string line : row.lines)
            lines.push_back(line.replace(line.find("<path>"), 6, path));
        EXPECT_EQ(lines, o.lines);
        EXPECT_EQ(row.cured, o.content ? *o.content : "");
        EXPECT_EQ(row.verdict == pel::cure_outcome_t::cured, o.content != nullptr);
    }
}

TEST_F(FrontEnd, UnreadableDirectoryGoesToTheJournal) {
    const std::string locked = tree.path() + "/locked";
    file("locked/x.txt");
    file("open.txt");
    ASSERT_EQ(0, ::chmod(locked.c_str(), 0));
    ASSERT_EQ(0, ::chmod(tree.path().c_str(), 0755));
    const std::string expected = locked + "/ - permission denied";
    // Root opens every directory; then the walk runs as nobody, in a child
    // with a front end of its own. No daemon is needed for the walk.
    const auto walk = [&]() -> bool {
        std::vector<pel::message_t> records;
        boost::signals2::scoped_connection c =
            pel::journal()->on_new_message.connect([&](const pel::message_t& m) { records.push_back(m); });
        pel::pel_scanner_t s(daemon_dir.path() + "/daemon.sock");
        s.set_enabled(true);
        s.set_es_rights(true);
        std::atomic<bool> done{false};
        s.scanner_finished.connect([&] { done = true; });
        // Nobody starts a daemon here: the scan does not wait for one.
        s.daemon_unreachable.connect([&s] { s.daemon_answers(false); });
        s.scan({tree.path()}, false, {}, false, 0, 0);
        if (!run_until([&] { return done && !records.empty(); }))
            return false;
        run_pending();
        return records.size() == 1 && records[0].type == pel::notify::errors && records[0].component == "Scanner" &&
               records[0].text == expected;
    };
    if (geteuid() == 0) {
        EXPECT_TRUE(as_other_user(walk));
    } else {
        EXPECT_TRUE(walk());
    }
}

// The same folder asked for again while it waits is scanned once, not once
// per request.
TEST(ScanningPathes, AppendsMergesAndClears) {
    pel::scanning_pathes_t& q = pel::scanning_pathes();
    EXPECT_EQ(&q, &pel::scanning_pathes());
    q.clear();
    EXPECT_TRUE(q.empty());
    q.append({"/a", "/b"}, {"/x"});
    EXPECT_EQ((paths_t{"/a", "/b"}), q.get());
    q.append({"/a"}, {"/x"});
    EXPECT_EQ((paths_t{"/a", "/b"}), q.get());
    q.append({"/b", "/c", "/c"}, {"/y"});
    EXPECT_FALSE(q.empty());
    EXPECT_EQ((paths_t{"/a", "/b", "/c"}), q.get());
    EXPECT_EQ((paths_t{"/x", "/y"}), q.get_excluded());
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(q.get_excluded().empty());
    // Exclusions alone make no scan.
    q.append({}, {"/x"});
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(paths_t{"/x"}, q.get_excluded());
    q.clear();
}
