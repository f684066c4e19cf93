// The scan page while a real scan runs: the program under Xvfb against the
// stand-in daemon, which takes its time over every file, with the scan's
// stopwatch on a clock the test moves. Each test in a child process of its
// own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/dialog_answer.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "desktop/pel_pictures.h"
#include "engine_home.h"
#include "scanner/pel_scanner.h"
#include "scanner/pel_timer.h"
#include "scanner/scan_page.h"
#include "threats/file_result.h"
#include "journal/journal.h"
#include "pel_program.h"
#include "result_lists.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::exit_code;
using pel_test::pel_program_t;

const time_t scan_start = 1000000;
std::atomic<time_t> test_now{scan_start};
time_t test_clock() { return test_now.load(); }

GtkWidget* page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }
std::string label(const char* name) { return gtk_label_get_text(GTK_LABEL(page(name))); }
double fraction() { return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(page("scanner_progressbar"))); }
std::string results_scanned() {
    return gtk_label_get_text(GTK_LABEL(pel::pel_main()->component("Results")->get_widget("scanned_scanner_label")));
}
bool timer_shows(const char* text) {
    return run_until([text] { return label("timer_label") == text; });
}

// Turns the main loop for a while: time for the poll to tick a few times.
void turn_loop_for(guint ms) {
    bool over = false;
    g_timeout_add(
        ms,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return FALSE;
        },
        &over);
    run_until([&] { return over; });
}

bool scanning_finished_journaled(int times = 1) {
    return run_until([times] {
        int n = 0;
        for (const auto& m : pel::journal()->get_messages())
            if (m.text == "Scanning finished" && m.type == pel::notify::scanning_finished && m.component == "Scanner")
                ++n;
        return n >= times;
    });
}

// Files for the stand-in daemon, each of which it takes its time over.
std::string make_files(const std::string& home, int clean, bool with_threat) {
    const std::string dir = home + "/to-scan";
    ::mkdir(dir.c_str(), 0700);
    for (int i = 0; i < clean; ++i)
        std::ofstream(dir + "/clean" + std::to_string(i)) << "nothing here " << i;
    if (with_threat)
        std::ofstream(dir + "/threat.bin") << "KAVEX-TEST-INFECTED";
    return dir;
}

// Starts a scan of `dir` once the program has its daemon.
void start_scan(const std::string& dir) {
    ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); })) << "the daemon never came up";
    pel::pel_scanner->set_es_rights(true);
    pel::pel_main()->switch_component("Scanner Panel");
    const bool no = false;
    pel::pel_scanner->scan({dir}, no, {}, no, 0, 0);
    ASSERT_TRUE(run_until([] { return visible(page("scanning_area")); }));
}

// Holds the scanning thread that reports the threat until released, so that
// the scan cannot end before the test lets it; a deadline only bounds a
// failure.
struct held_report_t {
    void hold() {
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        released_cv.wait_for(lock, std::chrono::minutes(3), [this] { return released; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        released_cv.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released_cv;
    bool held = false;
    bool released = false;
};

TEST(ScanPageRunning, TimeProgressPauseContinueAndEnd) {
    engine_home_t home({"DelayMs = 300"});
    const int clean = 12;
    const std::string dir = make_files(home.path, clean, true);
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            auto held = std::make_shared<held_report_t>();
            pel::pel_scanner->result_report.connect([held](const std::string&, const std::vector<std::string>&, bool,
                                                           const pel::scanned_file_t&) { held->hold(); });
            start_scan(dir);
            if (::testing::Test::HasFatalFailure())
                return;

            // Hours are not wrapped at a day, nor cut at two digits.
            EXPECT_TRUE(timer_shows("00:00:00"));
            test_now = scan_start + 7200;
            EXPECT_TRUE(timer_shows("02:00:00"));
            test_now = scan_start + 100 * 3600;
            EXPECT_TRUE(timer_shows("100:00:00"));

            ASSERT_TRUE(run_until([] { return pel::pel_scanner->scanned() >= 2; }));
            gtk_button_clicked(GTK_BUTTON(page("pause_button")));
            EXPECT_TRUE(pel::pel_scanner->is_paused());
            EXPECT_EQ("Paused", label("scanning_label"));
            EXPECT_FALSE(visible(page("pause_button")));
            EXPECT_TRUE(visible(page("continue_button")));
            // The poll ends at its next tick; from then on nothing shows the
            // time, and the stopwatch does not count the pause.
            turn_loop_for(300);
            gtk_label_set_text(GTK_LABEL(page("timer_label")), "paused");
            test_now += 50;
            turn_loop_for(500);
            EXPECT_EQ("paused", label("timer_label"));

            gtk_button_clicked(GTK_BUTTON(page("continue_button")));
            EXPECT_FALSE(pel::pel_scanner->is_paused());
            EXPECT_EQ("Scanning", label("scanning_label"));
            EXPECT_TRUE(visible(page("pause_button")));
            EXPECT_FALSE(visible(page("continue_button")));
            test_now += 1;
            EXPECT_TRUE(timer_shows("100:00:01"));

            // Every file taken, the threat's report held: the scan runs on
            // at a progress of 1, which the page shows as 99 %.
            EXPECT_TRUE(run_until([] { return label("percent_label") == " - 99 %"; })) << label("percent_label");
            EXPECT_DOUBLE_EQ(1.0, pel::pel_scanner->progress());
            EXPECT_DOUBLE_EQ(0.99, fraction());
            EXPECT_TRUE(pel::pel_scanner->is_active());
            EXPECT_EQ("Scanning", label("scanning_label"));

            held->release();
            EXPECT_TRUE(scanning_finished_journaled());
            EXPECT_TRUE(run_until([] { return !visible(page("scanning_area")); }));
            EXPECT_DOUBLE_EQ(1.0, fraction());
            EXPECT_NE(std::string::npos, label("results_status_label").find("Scanning finished"));
            EXPECT_TRUE(visible(page("status_area")));
            EXPECT_TRUE(GTK_WIDGET_SENSITIVE(page("new_scanning_button")));
            // Every file counted once on the Results page, the pause and
            // the restarted poll notwithstanding.
            EXPECT_EQ(static_cast<std::uint64_t>(clean + 1), pel::pel_scanner->scanned());
            EXPECT_EQ(std::to_string(clean + 1), results_scanned());

            // A second scan adds its own files to the count, no more.
            const bool no = false;
            pel::pel_scanner->scan({dir}, no, {}, no, 0, 0);
            EXPECT_TRUE(scanning_finished_journaled(2));
            EXPECT_EQ(std::to_string(2 * (clean + 1)), results_scanned());
        },
        [] { pel::pel_timer_t::set_clock(&test_clock); }));
}

TEST(ScanPageRunning, EveryScanAddsExactlyItsOwnFilesToTheCount) {
    // The page polls the scanner's count as soon as a scan has started; the
    // previous scan's figure must not be taken for the new one's. Several
    // scans in a row, each checked, give the race every chance.
    engine_home_t home;
    const int files = 13;
    const std::string dir = make_files(home.path, files - 1, true);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        start_scan(dir);
        if (::testing::Test::HasFatalFailure())
            return;
        const bool no = false;
        for (int scans = 1; scans <= 6; ++scans) {
            if (scans > 1)
                pel::pel_scanner->scan({dir}, no, {}, no, 0, 0);
            ASSERT_TRUE(scanning_finished_journaled(scans));
            EXPECT_EQ(static_cast<std::uint64_t>(files), pel::pel_scanner->scanned());
            EXPECT_EQ(std::to_string(scans * files), results_scanned()) << "after scan " << scans;
        }
    }));
}

// A second start of the program hands a scan of `dir` over through the
// command socket, as the file manager's does.
void second_start_scans(const engine_home_t& home, const std::string& dir) {
    pel_program_t second(home, {"--scan", dir});
    EXPECT_EQ(0, exit_code(second.wait_exit())) << second.output();
}

struct kept_rows_case_t {
    const char* name;
    bool first_finds_a_threat;
    // The program ends and starts again between the two scans.
    bool restart;
    const char* scanned;
    const char* threats;
};

// The rows of an earlier scan are kept beside those of a second start's
// scan: the page's count of files covers both scans, as its count of
// threats does. A list left empty is no earlier scan to count.
TEST(ScanPageRunning, TheCountsCoverTheScansWhoseRowsAreShown) {
    const kept_rows_case_t cases[] = {
        {"rows kept in the same run", true, false, "10", "2"},
        {"rows kept from the last run", true, true, "10", "2"},
        {"nothing listed", false, false, "7", "1"},
    };
    for (const kept_rows_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        engine_home_t home;
        const std::string first = make_files(home.path, c.first_finds_a_threat ? 2 : 3, c.first_finds_a_threat);
        const std::string second = home.path + "/second";
        ASSERT_EQ(0, ::rename(first.c_str(), (home.path + "/first").c_str()));
        const std::string second_made = make_files(home.path, 6, true);
        ASSERT_EQ(0, ::rename(second_made.c_str(), second.c_str()));
        const auto second_scan_counted = [&] {
            second_start_scans(home, second);
            EXPECT_TRUE(run_until([&] { return has_row(list_rows("Scanner Panel"), second + "/threat.bin"); }));
            EXPECT_TRUE(run_until([] { return !pel::pel_scanner->is_active() && visible(page("status_area")); }));
            EXPECT_EQ(c.scanned, label("scanned_label"));
            EXPECT_EQ(c.threats, label("threats_label"));
        };
        EXPECT_TRUE(app_passes(home.path, {}, [&] {
            start_scan(home.path + "/first");
            if (::testing::Test::HasFatalFailure())
                return;
            ASSERT_TRUE(scanning_finished_journaled());
            if (!c.restart)
                second_scan_counted();
            pel::pel_main()->sc_results()->store();
        }));
        if (c.restart) {
            EXPECT_TRUE(app_passes(home.path, {}, [&] {
                ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
                pel::pel_scanner->set_es_rights(true);
                second_scan_counted();
            }));
        }
    }
}

// Answers each question that comes up with the next of `answers`, each
// given the dialog; a question beyond them is cancelled and counted.
class questions_t {
public:
    typedef std::function<void(GtkDialog*)> answer_t;
    explicit questions_t(std::vector<answer_t> answers) : answers_(std::move(answers)) {
        source_ = g_timeout_add(20, &questions_t::tick, this);
    }
    ~questions_t() { g_source_remove(source_); }
    questions_t(const questions_t&) = delete;
    questions_t& operator=(const questions_t&) = delete;

    int asked = 0;

private:
    static gboolean tick(gpointer data) {
        auto* self = static_cast<questions_t*>(data);
        GtkWidget* dialog = shown_window(is_message_dialog);
        // The mark lives on the dialog: a later one may get the address of
        // one answered and gone.
        if (!dialog || g_object_get_data(G_OBJECT(dialog), "answered"))
            return TRUE;
        g_object_set_data(G_OBJECT(dialog), "answered", GINT_TO_POINTER(1));
        const std::size_t n = static_cast<std::size_t>(self->asked++);
        if (n < self->answers_.size())
            self->answers_[n](GTK_DIALOG(dialog));
        else
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return TRUE;
    }

    std::vector<answer_t> answers_;
    guint source_ = 0;
};

// While "Start new scanning?" is open, a second start's scan adds a threat
// to the page: the OK given then is for the rows it asked about, not for
// those, and the question is asked again.
TEST(ScanPageRunning, AnOKGivenWhileAHandedOverScanAddedRowsIsAskedAgain) {
    engine_home_t home;
    const std::string dir = make_files(home.path, 1, true);
    const std::string old_threat = home.path + "/old.bin";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_scanner->set_es_rights(true);
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_results()->add(pel::file_result_t(old_threat, pel::file_result_t::src_scanner,
                                                              old_threat + " infected with V\n", 1,
                                                              kavex::ipc::action_status_nothing));
        const auto ok = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); };
        const auto cancel = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); };
        {
            questions_t questions({[&](GtkDialog* d) {
                                       second_start_scans(home, dir);
                                       EXPECT_TRUE(run_until([&] {
                                           return has_row(list_rows("Scanner Panel"), dir + "/threat.bin") &&
                                                  !pel::pel_scanner->is_active() && visible(page("status_area"));
                                       }));
                                       ok(d);
                                   },
                                   cancel});
            gtk_button_clicked(GTK_BUTTON(page("new_scanning_button")));
            EXPECT_EQ(2, questions.asked);
        }
        const list_rows_t rows = list_rows("Scanner Panel");
        EXPECT_TRUE(has_row(rows, old_threat));
        EXPECT_TRUE(has_row(rows, dir + "/threat.bin"));
        EXPECT_TRUE(GTK_WIDGET_SENSITIVE(page("new_scanning_button")));
        // Asked about all of them, OK drops them all.
        questions_t questions({ok});
        gtk_button_clicked(GTK_BUTTON(page("new_scanning_button")));
        EXPECT_EQ(1, questions.asked);
        EXPECT_TRUE(list_rows("Scanner Panel").empty());
    }));
}

struct stop_case_t {
    const char* name;
    bool threat_listed;
    const char* status_line;
};

void PrintTo(const stop_case_t& c, std::ostream* os) { *os << c.name; }

class ScanPageStop : public ::testing::TestWithParam<stop_case_t> {};

// Stopped by the person, the scan ends in the page's words for a scan that
// was ended, never as finished, in the page or the journal.
TEST_P(ScanPageStop, StopEndsInScanningTerminatedWithTheThreatsStatus) {
    const stop_case_t& c = GetParam();
    // Far more than four scanning threads get through before Stop, however
    // slow the machine.
    const int files = 400;
    engine_home_t home({"DelayMs = 1000"});
    const std::string dir = make_files(home.path, files, false);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        start_scan(dir);
        if (::testing::Test::HasFatalFailure())
            return;
        if (c.threat_listed)
            pel::pel_main()->sc_results()->add(
                pel::file_result_t(home.path + "/found.bin", pel::file_result_t::src_scanner,
                                   home.path + "/found.bin infected with V\n", 1, kavex::ipc::action_status_nothing));
        ASSERT_TRUE(pel::pel_scanner->is_active());
        gtk_button_clicked(GTK_BUTTON(page("stop_button")));
        EXPECT_NE(std::string::npos, label("results_status_label").find("Scanning stopped"));
        EXPECT_TRUE(run_until([] { return !pel::pel_scanner->is_active() && visible(page("status_area")); }));
        for (const auto& m : pel::journal()->get_messages())
            EXPECT_NE("Scanning finished", m.text);
        EXPECT_LT(pel::pel_scanner->scanned(), static_cast<std::uint64_t>(files)) << "the scan was not stopped";
        const std::string text = label("results_status_label");
        EXPECT_EQ(std::string("Scanning terminated.\n") + c.status_line, text);
        EXPECT_DOUBLE_EQ(1.0, fraction());
        GdkPixbuf* shown = gtk_image_get_pixbuf(GTK_IMAGE(page("lupa_image")));
        EXPECT_EQ(c.threat_listed ? pel_pictures::lupa_warn() : pel_pictures::lupa(), shown);
    }));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanPageStop,
                         ::testing::Values(stop_case_t{"Clean", false, "Threats have not been detected."},
                                           stop_case_t{"ThreatListed", true, "Threats have been detected."}),
                         [](const ::testing::TestParamInfo<stop_case_t>& info) { return info.param.name; });

} // namespace
