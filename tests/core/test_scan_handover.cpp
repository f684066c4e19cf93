// The scanner's results on their way to the GTK thread, in the running
// program: records on the scan page and the Results page, the automatic
// actions, the end of a scan with the scans that waited, a burst from many
// threads, and a whole scan against the stand-in daemon. Each test runs the
// program in a child process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "base/display_name.h"
#include "base/component.h"
#include "base/made_up_disks.h"
#include "base/dialog_answer.h"
#include "journaled.h"
#include "base/glade_xml.h"
#include "base/temp_dir.h"
#include "base/file_util.h"
#include "conf/rights.h"
#include "conf/pel_conf.h"
#include "base/pel_io.h"
#include "eicar.h"
#include "engine_home.h"
#include "log_capture.h"
#include "pel_program.h"
#include "quarantined.h"
#include "result_lists.h"
#include "scan_modes_file.h"
#include "quarantine/quarantine.h"
#include "scanner/pel_scanner.h"
#include "scanner/pel_scanner_slots.h"
#include "scanner/scan_page.h"
#include "scanner/scanning_pathes.h"
#include "threats/actions_fixture.h"
#include "threats/file_result.h"
#include "threats/results.h"
#include "threats/results_treeview.h"
#include "journal/journal.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel::file_result_t;
using pel_test::exit_code;
using pel_test::read_file;

const std::string infected_marker = "KAVEX-TEST-INFECTED";

list_rows_t scan_rows() { return list_rows("Scanner Panel"); }
list_rows_t results_rows() { return list_rows("Results"); }

// The records as both pages keep them in their files.
std::vector<file_result_t> stored(const std::string& file) {
    pel::results_treeview_t view(gtk_tree_view_new(), file);
    return view.all_results();
}

bool journaled(pel::notify::notify_type type, const std::string& text) {
    return run_until([&] {
        for (const auto& m : pel::journal()->get_messages())
            if (m.type == type && m.component == "Scanner" && m.text == text)
                return true;
        return false;
    });
}

bool journal_holds(const std::string& text) {
    for (const auto& m : pel::journal()->get_messages())
        if (m.text.find(text) != std::string::npos)
            return true;
    return false;
}

// The stand-in daemon runs and the program may scan: outside
// central-protection mode start-up gives the front end the scan right.
bool scanner_ready() {
    return run_until([] { return pel::pel_scanner->enabled(); });
}

// ---------------------------------------------------------------------------
// Report lines to records.

struct report_case_t {
    const char* name;
    std::string path;
    std::vector<std::string> lines;
    // The stored report; empty: no record at all.
    std::string report;
};

TEST(ScanHandover, ReportsBecomeRecordsOnBothPagesOrNone) {
    const std::vector<report_case_t> cases = {
        {"clean lines only", "/h/clean", {"/h/clean - Ok", "/h/clean2 - Ok"}, ""},
        {"unknown lines only", "/h/odd", {"/h/odd whatever", ""}, ""},
        {"skipped first, then a threat", "/h/sock", {"/h/sock - is a socket, skipped", "/h/sock infected with V"}, ""},
        {"a threat", "/h/v", {"/h/v infected with V"}, "/h/v infected with V\n"},
        {"a threat inside an archive",
         "/h/z",
         {"/h/z - archive ZIP", ">/h/z/a - Ok", ">/h/z/b infected with V"},
         "/h/z - archive ZIP\n>/h/z/a - Ok\n>/h/z/b infected with V\n"},
        {"a line feed in the name",
         "/h/line\nfeed",
         {"/h/line\nfeed infected with V"},
         "/h/line\\nfeed infected with V\n"},
    };
    pel_test::temp_home_t home;
    home.write_warlin_conf(home.path + "/none.main", home.path + "/none.task", home.path + "/none.pid");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        for (const report_case_t& c : cases)
            pel::pel_scanner->result_report(c.path, c.lines, false,
                                            pel::scanned_file_t{pel::file_identity_t::of(c.path)});
        ASSERT_TRUE(queue_drained());
        pel::pel_main()->sc_results()->store();
        pel::pel_main()->results()->store();
        for (const std::string& file : {home.kavex_dir() + "/.sc_results", home.kavex_dir() + "/.results"}) {
            const std::vector<file_result_t> records = stored(file);
            for (const report_case_t& c : cases) {
                const auto found = std::find_if(records.begin(), records.end(),
                                                [&](const file_result_t& r) { return r.path == c.path; });
                if (c.report.empty()) {
                    EXPECT_TRUE(found == records.end()) << c.name << " in " << file;
                    continue;
                }
                ASSERT_TRUE(found != records.end()) << c.name << " in " << file;
                EXPECT_EQ(c.report, found->report) << c.name;
                EXPECT_EQ(kavex::ipc::action_status_nothing, found->action_status) << c.name;
                EXPECT_LE(std::abs(found->time - static_cast<int64_t>(time(nullptr))), 600) << c.name;
            }
            EXPECT_EQ(3u, records.size()) << file;
        }
    }));
}

// A cure's outcome keeps the daemon's lines as they came; the content it
// brought replaces the file's.
TEST(ScanHandover, CureOutcomeKeepsItsLinesAndReplacesTheContent) {
    pel_test::temp_home_t home;
    home.write_warlin_conf(home.path + "/none.main", home.path + "/none.task", home.path + "/none.pid");
    const std::string file = home.path + "/line\nfeed.bin";
    std::ofstream(file) << "bad";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::cure_outcome_t cured;
        cured.path = file;
        cured.verdict = pel::cure_outcome_t::cured;
        cured.lines = {file + " infected with V", file + " - cured!"};
        cured.content = std::make_shared<const std::string>("good");
        // The file as it was sent: only that file is replaced.
        cured.identity = pel::file_identity_t::of(file);
        pel::pel_scanner->file_cured(cured);
        EXPECT_TRUE(journaled(pel::notify::info, pel_utils::display_path(file) + " - cured"));
        EXPECT_EQ("good", read_file(file));
        EXPECT_EQ("cured", action_of(results_rows(), file));
        EXPECT_EQ("cured", action_of(scan_rows(), file));
        pel::pel_main()->results()->store();
        const auto records = stored(home.kavex_dir() + "/.results");
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(file + " infected with V\n" + file + " - cured!\n", records[0].report);
        EXPECT_EQ(kavex::ipc::action_status_cured, records[0].action_status);
    }));
}

// Whatever the daemon answered, a boot record it was asked to cure is
// recorded as cured, content or not. The disk is one of the test's own, after
// a loop device in the table, whatever the machine has attached.
TEST(ScanHandover, ABootRecordCureIsRecordedAsCured) {
    const made_up_disks_t disks("disk", std::string(4096, '\0'));
    const std::string disk = disks.path("disk");
    pel_test::temp_home_t home;
    home.write_warlin_conf(home.path + "/none.main", home.path + "/none.task", home.path + "/none.pid");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // No cured content comes back for a boot record.
        pel::cure_outcome_t cured;
        cured.path = disk;
        cured.verdict = pel::cure_outcome_t::cured;
        cured.lines = {disk + " infected with V", disk + " - cured!"};
        pel::pel_scanner->file_cured(cured);
        ASSERT_TRUE(queue_drained());
        EXPECT_EQ("cured", action_of(results_rows(), disk));
        EXPECT_EQ("cured", action_of(scan_rows(), disk));
        EXPECT_FALSE(journal_holds("cannot cure"));
        pel::pel_main()->results()->store();
        const auto records = stored(home.kavex_dir() + "/.results");
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(disk + " infected with V\n" + disk + " - cured!\n", records[0].report);
        EXPECT_EQ(kavex::ipc::action_status_cured, records[0].action_status);
    }));
}

// ---------------------------------------------------------------------------
// Automatic actions, against the stand-in daemon for cures.

struct auto_case_t {
    const char* name;
    // Settings words: ScannerInfectedFiles, ScannerSuspiciousFiles,
    // ScannerIncurableFiles.
    const char* infected;
    const char* suspicious;
    const char* incurable;
    // The file's name in the test folder, and whether its report names it
    // infected (otherwise probably infected).
    const char* file;
    bool infected_line;
    // What must follow.
    bool stays;          // the file is still where it was, unchanged
    bool in_quarantine;  // the file went into the quarantine
    bool cured;          // the file holds the content without the marker
    const char* journal; // a journal line: "<path>" stands for the file's path
    pel::notify::notify_type journal_type;
    bool cure_request; // the daemon was asked to cure it
};

void PrintTo(const auto_case_t& c, std::ostream* os) { *os << c.name; }

class AutomaticActions : public ::testing::TestWithParam<auto_case_t> {};

TEST_P(AutomaticActions, AreAppliedAsConfigured) {
    const auto_case_t& c = GetParam();
    // A cure that cannot be done: the daemon says so, and sends no content.
    engine_home_t home({"IncurableFor = nocure"});
    const std::string dir = home.path + "/found";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    const std::string path = dir + "/" + c.file;
    const std::string content = "head " + infected_marker + " tail";
    std::ofstream(path) << content;
    // A file cured through the same worker after the case's one: when its
    // outcome is back, any cure the case asked for has been answered.
    const std::string witness = dir + "/witness.bin";
    std::ofstream(witness) << content;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(scanner_ready());
        pel::pel_conf_t& conf = *pel::pel_main()->conf();
        conf.ScannerInfectedFiles = c.infected;
        conf.ScannerSuspiciousFiles = c.suspicious;
        conf.ScannerIncurableFiles = c.incurable;
        // No backups in the quarantine: only what the action put there.
        conf.QuarantineKeep = false;
        const std::string line =
            path + (c.infected_line ? " infected with Test.Kavex.Virus" : " probably infected with Test.Kavex.Suspect");
        pel::pel_scanner->result_report(path, {line}, true, pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        EXPECT_TRUE(has_row(scan_rows(), path));
        EXPECT_TRUE(has_row(results_rows(), path));

        pel::pel_scanner->cure(witness, false);
        ASSERT_TRUE(run_until([&] { return read_file(witness) == "head  tail"; }));
        ASSERT_TRUE(queue_drained());

        if (*c.journal) {
            EXPECT_TRUE(journaled(c.journal_type, with_path(c.journal, path))) << with_path(c.journal, path);
        }
        EXPECT_EQ(c.stays, pel_test::exists(path) && read_file(path) == content);
        EXPECT_EQ(c.cured, pel_test::exists(path) && read_file(path) == "head  tail");
        const std::vector<std::string> moved = quarantined(home.path);
        EXPECT_EQ(c.in_quarantine, std::find(moved.begin(), moved.end(), path) != moved.end());
        EXPECT_FALSE(journal_holds("cannot rename"));
    }));
    // The request log holds every request's bytes, the path among them; this
    // test scans nothing, so a request naming the file is a cure.
    EXPECT_EQ(c.cure_request, read_file(home.requests()).find(path) != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutomaticActions,
    ::testing::Values(auto_case_t{"move", "move", "report", "report", "a.bin", true, false, true, false, "",
                                  pel::notify::info, false},
                      auto_case_t{"report", "report", "report", "report", "a.bin", true, true, false, false, "",
                                  pel::notify::info, false},
                      auto_case_t{"ignore", "ignore", "ignore", "report", "a.bin", true, true, false, false, "",
                                  pel::notify::info, false},
                      auto_case_t{"remove", "delete", "report", "report", "a.bin", true, false, false, false, "",
                                  pel::notify::info, false},
                      auto_case_t{"suspicion is not cured", "report", "cure", "quarantine", "a.bin", false, true, false,
                                  false, "cannot cure <path>", pel::notify::errors, false},
                      auto_case_t{"cured", "cure", "report", "report", "a.bin", true, false, false, true,
                                  "<path> - cured", pel::notify::info, true},
                      auto_case_t{"incurable to quarantine", "cure", "report", "quarantine", "nocure.bin", true, false,
                                  true, false, "cannot cure <path>", pel::notify::errors, true},
                      auto_case_t{"incurable reported", "cure", "report", "report", "nocure.bin", true, true, false,
                                  false, "cannot cure <path>", pel::notify::errors, true}),
    [](const ::testing::TestParamInfo<auto_case_t>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A folder the user may not change: the record stays, no action runs and
// only the log says why.
TEST(ScanHandover, NoAutomaticActionWhereTheFolderIsNotWritable) {
    // Only root could act on the file as its owner would have it: the
    // person's own file in a folder of root's, another user's file in a
    // folder anyone may write and in a sticky one.
    const uid_t second_user = 65533;
    const struct {
        const char* name;
        uid_t folder_owner;
        mode_t folder_mode;
        uid_t file_owner;
    } table[] = {
        {"r", 0, 0755, kavex_test::other_uid},
        {"open", second_user, 0777, second_user},
        {"sticky", 0, 01777, second_user},
    };
    engine_home_t home;
    temp_dir_t top;
    ASSERT_EQ(0, chmod(top.path().c_str(), 0755));
    for (const auto& row : table) {
        const std::string dir = top / row.name;
        kavex_test::actions_fixture_t::make_dir(dir, row.folder_owner, row.folder_mode);
        kavex_test::actions_fixture_t::make_file(dir + "/a.bin", "virus", row.file_owner, 0644);
    }
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // The daemon is up before the program gives up root's rights.
        ASSERT_TRUE(scanner_ready());
        pel::pel_main()->conf()->ScannerInfectedFiles = "move";
        kavex_test::log_capture log(LOG_WARNING);
        // The program runs on as another user from here.
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        for (const auto& row : table) {
            SCOPED_TRACE(row.name);
            const std::string path = top / row.name + "/a.bin";
            pel::pel_scanner->result_report(path, {path + " infected with V"}, true,
                                            pel::scanned_file_t{pel::file_identity_t::of(path)});
            ASSERT_TRUE(queue_drained());
            EXPECT_TRUE(log.has(LOG_WARNING, path + " - permission denied"));
            EXPECT_TRUE(has_row(scan_rows(), path));
            EXPECT_EQ("", action_of(results_rows(), path));
            EXPECT_EQ("virus", read_file(path));
            EXPECT_FALSE(visible(widget("su_dialog")));
            for (const auto& m : pel::journal()->get_messages())
                EXPECT_EQ(std::string::npos, m.text.find(path)) << m.text;
        }
    }));
}

// ---------------------------------------------------------------------------
// The end of a scan and the scans that waited for it.

struct queue_case_t {
    const char* name;
    void (*answer)(GtkDialog*);
    bool scans;
};

void PrintTo(const queue_case_t& c, std::ostream* os) { *os << c.name; }

class QueuedScans : public ::testing::TestWithParam<queue_case_t> {};

TEST_P(QueuedScans, AreOfferedAtTheEndOfAScan) {
    const queue_case_t& c = GetParam();
    engine_home_t home;
    const std::string dir = home.path + "/waiting";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    const std::string virus = dir + "/v.bin";
    std::ofstream(virus) << infected_marker;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(scanner_ready());
        // Would act on the threat if the queued scan ran with automatic
        // actions on.
        pel::pel_main()->conf()->ScannerInfectedFiles = "move";
        pel::scanning_pathes().append({dir}, {});
        std::string question;
        GtkWindow* parent = nullptr;
        dialog_answer_t answer([&](GtkDialog* d) {
            question = engine_test::string_property(d, "text");
            parent = gtk_window_get_transient_for(GTK_WINDOW(d));
            c.answer(d);
        });
        pel::pel_scanner->scanner_finished();
        ASSERT_TRUE(run_until([&] { return answer.answered(); }));
        EXPECT_EQ("Have unporcessed scannings, begin scanning?", question);
        EXPECT_EQ(GTK_WINDOW(widget("window1")), parent);
        EXPECT_TRUE(pel::scanning_pathes().empty());
        EXPECT_TRUE(pel::scanning_pathes().get_excluded().empty());
        if (c.scans) {
            EXPECT_TRUE(run_until([&] { return has_row(results_rows(), virus); }));
            EXPECT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
            ASSERT_TRUE(queue_drained());
            EXPECT_TRUE(has_row(scan_rows(), virus));
            EXPECT_EQ(infected_marker, read_file(virus));
        } else {
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(pel::pel_scanner->is_active());
            EXPECT_FALSE(has_row(results_rows(), virus));
        }
        // The queue is empty: the end of the next scan asks nothing.
        dialog_answer_t unexpected([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); });
        pel::pel_scanner->scanner_finished();
        ASSERT_TRUE(queue_drained());
        EXPECT_FALSE(unexpected.answered());
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QueuedScans,
    ::testing::Values(queue_case_t{"yes", [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); }, true},
                      queue_case_t{"no", [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); }, false},
                      queue_case_t{"closed", &close_window, false}),
    [](const ::testing::TestParamInfo<queue_case_t>& info) { return info.param.name; });

// The scan right was taken away while a scan ran: the scans that waited for
// it cannot start, so nobody is asked to start them; the journal says why
// and which paths were not scanned. The right is taken away where the
// program keeps it, the agent's rights: whatever sets the scanner's gates
// again meanwhile (a check of the daemon does) follows it, and whichever
// sees the scans that wait first, the gate or the scan's end, refuses them.
TEST(ScanHandover, ScansThatWaitedAreNotOfferedOnceTheRightIsGone) {
    KxTestDir files;
    const std::string rights = files.file("rights");
    write_text(rights, "47=1");
    agent_test::agent_site_t site({"--status", "2", "0", "--rights-file", rights});
    engine_home_t home;
    const std::string dir = home.path + "/waiting";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    const std::string address = site.address();
    EXPECT_TRUE(app_passes(
        home.path, {"-e", "-a", address},
        [&] {
            ASSERT_TRUE(pel::agent()->get_es_mode());
            ASSERT_TRUE(scanner_ready());
            write_text(rights, "47=0");
            pel::agent().update_rights();
            ASSERT_FALSE(pel::pel_main()->conf()->get_rights().get(pel_rights::run_linux_scan));
            ASSERT_TRUE(run_until([] { return !pel::pel_scanner->es_rights(); }));
            pel::scanning_pathes().append({dir}, {"/excluded"});
            dialog_answer_t unexpected([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); });
            pel::pel_scanner->scanner_finished();
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(unexpected.answered());
            // Naming what was not scanned.
            EXPECT_TRUE(
                app_test::journaled(pel::notify::errors, "Pelmora",
                                    "Blocked by the administrator: You are not allowed to start Scanner. " + dir));
            EXPECT_TRUE(pel::scanning_pathes().empty());
            EXPECT_TRUE(pel::scanning_pathes().get_excluded().empty());
            EXPECT_FALSE(pel::pel_scanner->is_active());
        },
        [&] {
            pel::set_agent_address_source([address] { return address; });
            pel::agent().update_rights();
        }));
    EXPECT_EQ(std::string::npos, read_file(home.requests()).find(dir)) << read_file(home.requests());
}

// ---------------------------------------------------------------------------
// Many threads at once.

// Results "/burst/t<thread>/<n>" raised from `threads` threads at once;
// false when a poster did not return in time.
bool post_burst(int threads, int per_thread) {
    std::vector<std::future<void>> posters;
    for (int t = 0; t < threads; ++t)
        posters.push_back(std::async(std::launch::async, [t, per_thread] {
            for (int i = 0; i < per_thread; ++i) {
                const std::string path = "/burst/t" + std::to_string(t) + "/" + std::to_string(i);
                pel::pel_scanner->result_report(path, {path + " infected with V"}, false, pel::scanned_file_t());
            }
        }));
    bool returned = true;
    for (auto& p : posters)
        returned = p.wait_for(std::chrono::seconds(120)) == std::future_status::ready && returned;
    return returned;
}

// Four thousand results interleave the threads and cross many of the
// hand-over's slices. Each row a tree store adds at its end walks the rows
// before it, so a burst ten times larger costs far more than ten times as
// much: under the sanitizers, on two cores shared with seven other tests, it
// outlasted the test command's bound.
TEST(ScanHandover, ABurstFromFourThreadsReachesBothPagesInOrder) {
    const int threads = 4;
    const int per_thread = 1000;
    pel_test::temp_home_t home;
    home.write_warlin_conf(home.path + "/none.main", home.path + "/none.task", home.path + "/none.pid");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // The GTK thread turns no loop while the posters run: a post that
        // waited for its job would never return.
        ASSERT_TRUE(post_burst(threads, per_thread));
        ASSERT_TRUE(queue_drained());
        for (const auto& shown : {scan_rows(), results_rows()}) {
            ASSERT_EQ(static_cast<size_t>(threads * per_thread), shown.size());
            // Each thread's results in the order it raised them.
            std::vector<int> next(threads, 0);
            for (const auto& r : shown) {
                const int t = r.first[8] - '0';
                ASSERT_TRUE(t >= 0 && t < threads) << r.first;
                ASSERT_EQ("/burst/t" + std::to_string(t) + "/" + std::to_string(next[t]), r.first);
                ++next[t];
            }
        }
    }));
}

// A rescan of files already listed leaves one row per file on both pages,
// the rescanned ones moved to the end in the order their results came.
TEST(ScanHandover, ARescanLeavesOneRowPerFileWithTheRescannedOnesAtTheEnd) {
    pel_test::temp_home_t home;
    home.write_warlin_conf(home.path + "/none.main", home.path + "/none.task", home.path + "/none.pid");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        const auto report = [](const std::string& path, const char* threat) {
            pel::pel_scanner->result_report(path, {path + " infected with " + threat}, false,
                                            pel::scanned_file_t{pel::file_identity_t::of(path)});
        };
        for (const char* path : {"/h/p0", "/h/p1", "/h/p2", "/h/p3", "/h/p4"})
            report(path, "V");
        for (const char* path : {"/h/p3", "/h/p1"})
            report(path, "W");
        ASSERT_TRUE(queue_drained());
        const std::vector<std::string> expected = {"/h/p0", "/h/p2", "/h/p4", "/h/p3", "/h/p1"};
        for (const auto& shown : {scan_rows(), results_rows()}) {
            std::vector<std::string> names;
            for (const auto& r : shown)
                names.push_back(r.first);
            EXPECT_EQ(expected, names);
        }
        pel::pel_main()->results()->store();
        const std::vector<file_result_t> records = stored(home.kavex_dir() + "/.results");
        ASSERT_EQ(expected.size(), records.size());
        EXPECT_EQ("/h/p1 infected with W\n", records.back().report);
    }));
}

// A burst puts a constant number of jobs into the queue, not one per result;
// the end of the scan, raised after the last result, still comes after it.
TEST(ScanHandover, TheJobQueueStaysShortUnderABurstAndTheEndComesLast) {
    const int threads = 4;
    const int per_thread = 1000;
    pel_test::temp_home_t home;
    home.write_warlin_conf(home.path + "/none.main", home.path + "/none.task", home.path + "/none.pid");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // Start-up's own jobs (some due seconds later) are done first.
        ASSERT_TRUE(queue_drained());
        // The page leaves its scanning view when it hears of the end.
        struct end_t {
            bool heard = false;
            size_t scan_rows = 0;
            size_t results_rows = 0;
        } end;
        pel::pel_main()->sc_results()->set_sensitive(true);
        g_signal_connect(pel::pel_main()->component("Scanner Panel")->get_widget("scanning_area"), "hide",
                         G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             end_t* e = static_cast<end_t*>(data);
                             e->heard = true;
                             e->scan_rows = scan_rows().size();
                             e->results_rows = results_rows().size();
                         }),
                         &end);
        ASSERT_TRUE(post_burst(threads, per_thread));
        pel::pel_scanner->scanner_finished();
        // A constant, against four thousand results: the hand-over's own job
        // or two, and what the rest of the program may have posted meanwhile
        // (a refresh, the status of the agent) on a busy machine.
        const size_t bound = 8;
        EXPECT_LE(pel::pel_io->queued(), bound);
        size_t longest = 0;
        ASSERT_TRUE(run_until([&] {
            longest = std::max(longest, pel::pel_io->queued());
            return pel::pel_io->queued() == 0 && pel_scanner_slots::waiting() == 0;
        }));
        EXPECT_LE(longest, bound);
        EXPECT_TRUE(end.heard);
        EXPECT_EQ(static_cast<size_t>(threads * per_thread), end.scan_rows);
        EXPECT_EQ(static_cast<size_t>(threads * per_thread), end.results_rows);
    }));
}

// ---------------------------------------------------------------------------
// A whole scan.

TEST(ScanHandover, AScanPutsTheDaemonsFindingOnBothPages) {
    engine_home_t home;
    const std::string dir = home.path + "/target";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    const std::string virus = dir + "/virus.bin";
    std::ofstream(virus) << "x " << infected_marker;
    std::ofstream(dir + "/clean.txt") << "nothing here";
    // The user's mode ticks the folder.
    write_modes(home.kavex_dir(), {{"Target", {dir}}});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(scanner_ready());
        pel::pel_main()->switch_component("Scanner Panel");
        const auto page = pel::pel_main()->component("Scanner Panel");
        select_mode(GTK_TREE_VIEW(page->get_widget("modes_treeview")), "Target");
        GtkWidget* start = page->get_widget("start_button");
        ASSERT_TRUE(GTK_WIDGET_SENSITIVE(start));
        gtk_button_clicked(GTK_BUTTON(start));
        EXPECT_TRUE(run_until([&] { return has_row(scan_rows(), virus); }));
        EXPECT_TRUE(run_until([&] { return has_row(results_rows(), virus); }));
        EXPECT_TRUE(journaled(pel::notify::scanning_finished, "Scanning finished"));
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{virus, ""}}), scan_rows());
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{virus, ""}}), results_rows());
        // Manual mode: the file is left for the user.
        EXPECT_EQ("x " + infected_marker, read_file(virus));
        // Both files counted once on the Results page.
        EXPECT_STREQ("2", gtk_label_get_text(
                              GTK_LABEL(pel::pel_main()->component("Results")->get_widget("scanned_scanner_label"))));
    }));
}

// A size limit that is no number the settings can hold is not taken for its
// first digits ("1e99" would be a limit of 1 KB): a threat of 5 KB is
// scanned and found.
TEST(ScanHandover, ASizeLimitThatIsNoNumberLetsNoThreatThrough) {
    engine_home_t home;
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf") << "#version: 2\nScannerMaxFileSizeToScan = 1e99\n";
    const std::string dir = home.path + "/target";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    const std::string virus = dir + "/eicar.com";
    const std::string eicar = kavex_test::eicar();
    std::ofstream(virus) << eicar << std::string(5 * 1024 - eicar.size(), '\n');
    write_modes(home.kavex_dir(), {{"Target", {dir}}});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        EXPECT_EQ(0, pel::pel_main()->conf()->ScannerMaxFileSizeToScan);
        ASSERT_TRUE(scanner_ready());
        pel::pel_main()->switch_component("Scanner Panel");
        const auto page = pel::pel_main()->component("Scanner Panel");
        select_mode(GTK_TREE_VIEW(page->get_widget("modes_treeview")), "Target");
        gtk_button_clicked(GTK_BUTTON(page->get_widget("start_button")));
        EXPECT_TRUE(run_until([&] { return has_row(scan_rows(), virus); }));
        EXPECT_TRUE(journaled(pel::notify::scanning_finished, "Scanning finished"));
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{virus, ""}}), scan_rows());
        EXPECT_STREQ("1", gtk_label_get_text(
                              GTK_LABEL(pel::pel_main()->component("Results")->get_widget("scanned_scanner_label"))));
    }));
}

} // namespace
