// Cure and Remove on a row of the scan page, in the running program, driven
// through the page's menu as a person does: a cure does something to the
// file only on the daemon's own verdict, and a root command never holds the
// window or the quit. Each test runs the program in a child process of its
// own (see app_child.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "base/pel_io.h"
#include "base/su_stand_ins.h"
#include "base/temp_dir.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "core/scan_gate.h"
#include "engine_home.h"
#include "eventually.h"
#include "home_processes.h"
#include "journal/journal.h"
#include "journaled.h"
#include "pel_program.h"
#include "quarantined.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "threats/actions_fixture.h"
#include "threats/root_file_act.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::exit_code;
using pel_test::read_file;

const std::string marker = "KAVEX-TEST-INFECTED";

GtkWidget* page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }

// The row's pop-up menu item, chosen on the path's row.
void on_row(const std::string& path, const char* item) {
    ASSERT_TRUE(select_only(path)) << "no row " << path;
    gtk_menu_item_activate(GTK_MENU_ITEM(page(item)));
}

std::vector<std::string> journal_lines_naming(const std::string& path) {
    std::vector<std::string> lines;
    for (const auto& m : pel::journal()->get_messages())
        if (m.text.find(path) != std::string::npos)
            lines.push_back(m.text);
    return lines;
}

// Whether a Unix socket refuses connections (its daemon is gone).
bool refuses(const std::string& socket_path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0;
    ::close(fd);
    return refused;
}

// ---------------------------------------------------------------------------
// Cures: the daemon's verdict, or nothing done.

struct cure_row_t {
    const char* name;
    const char* file;
    // ScannerIncurableFiles while the row's cure runs.
    const char* incurable_word;
    // The file, as the scan found it, is larger than the cure's limit.
    bool large;
    // The daemon is killed before the cure.
    bool daemon_dies;
    // The journal lines that name the file, in order; "<path>" stands for it.
    std::vector<std::string> journal;
    bool file_stays;
    // The action column of the file's row on both pages.
    std::string action;
    bool quarantined;
};

// Incurable files are to be deleted ("truncate") or moved: the daemon's
// verdict of incurable does it; a cure that was not sent, whose reply broke
// off or that found no daemon leaves the file, its row and the quarantine as
// they were, and says why with the path.
TEST(CuresOnRows, OnlyTheDaemonsVerdictLetsTheIncurableActionRun) {
    const std::vector<cure_row_t> table = {
        {"above the cap", "big.bin", "truncate", true, false, {"cannot cure <path> - file too large"}, true, "", false},
        {"reply broken off",
         "CUTOFF.bin",
         "truncate",
         false,
         false,
         {"cannot cure <path> - kavexd io error"},
         true,
         "",
         false},
        {"daemon answers incurable, delete",
         "NOCURE-1.bin",
         "truncate",
         false,
         false,
         {"cannot cure <path>", "<path> - removed"},
         false,
         "removed",
         false},
        {"daemon answers incurable, quarantine",
         "NOCURE-2.bin",
         "quarantine",
         false,
         false,
         {"cannot cure <path>", "<path> - moved to Quarantine"},
         false,
         "moved",
         true},
        {"daemon dead",
         "dead.bin",
         "truncate",
         false,
         true,
         {"cannot cure <path> - can't connect to kavexd"},
         true,
         "",
         false},
    };
    engine_home_t home({"IncurableFor = NOCURE-", "CutReplyFor = CUTOFF"});
    const std::string dir = home.path + "/found";
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
    const std::string content = "head " + marker + " tail";
    // Larger than the cure takes, as the scan found it.
    const std::string large = content + std::string(2000, 'x');
    for (const cure_row_t& row : table)
        std::ofstream(dir + "/" + row.file) << (row.large ? large : content);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_conf_t& conf = *pel::pel_main()->conf();
        // Only what an action puts there is in the quarantine.
        conf.QuarantineKeep = false;
        // Scanned without a limit; then the limit of a scanned file, 1 KB,
        // is the cure's too.
        pel::pel_scanner->scan({dir}, false, {}, false, 0, 0);
        ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
        ASSERT_TRUE(queue_drained());
        conf.ScannerMaxFileSizeToScan = 1;
        for (const cure_row_t& row : table) {
            SCOPED_TRACE(row.name);
            const std::string path = dir + "/" + row.file;
            ASSERT_EQ("", action_of(list_rows("Scanner Panel"), path));
            conf.ScannerIncurableFiles = row.incurable_word;
            const std::string before = row.large ? large : content;
            if (row.daemon_dies) {
                const pid_t daemon = std::atoi(read_file(pel::pel_main()->sc_conf()->daemon_pid_file).c_str());
                ASSERT_LT(0, daemon);
                ASSERT_EQ(0, ::kill(daemon, SIGKILL));
                const std::string socket = pel::pel_main()->sc_conf()->daemon_socket;
                ASSERT_TRUE(run_until([&] { return refuses(socket); }));
            }
            on_row(path, "popup_menuitem_cure");
            std::vector<std::string> expected;
            for (const std::string& line : row.journal)
                expected.push_back(with_path(line, path));
            ASSERT_TRUE(run_until([&] { return journal_lines_naming(path).size() >= expected.size(); }));
            // A daemon found gone or broken off is checked before the next
            // row: its cure would otherwise find the check under way.
            ASSERT_TRUE(queue_drained());
            ASSERT_TRUE(run_until([] { return !pel::daemon_attempt_running(); }));
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(expected, journal_lines_naming(path));
            EXPECT_EQ(row.file_stays, pel_test::exists(path));
            if (row.file_stays) {
                EXPECT_EQ(before, read_file(path));
            }
            EXPECT_EQ(row.action, action_of(list_rows("Scanner Panel"), path));
            EXPECT_EQ(row.action, action_of(list_rows("Results"), path));
            const std::vector<std::string> stored = quarantined(home.path);
            EXPECT_EQ(row.quarantined, std::find(stored.begin(), stored.end(), path) != stored.end());
        }
    }));
}

// ---------------------------------------------------------------------------
// A root command under way holds nothing.

using fixture = kavex_test::actions_fixture_t;
// The ordinary user the program runs as once it has started.
using kavex_test::other_uid;

// A home the program runs in as an ordinary user once it has started: under
// the temporary folder, where that user can reach it.
struct user_home_t {
    user_home_t() {
        ::chmod(dir.path().c_str(), 0755);
        ::mkdir(kavex_dir().c_str(), 0700);
        std::ofstream(kavex_dir() + "/kavex-warlin.conf")
            << "#version: 3\nAddress = local:" << dir.path() << "/none.main\nMainSocket = local:" << dir.path()
            << "/none.main\nSocket = local:" << dir.path() << "/none.task\nPidFile = " << dir.path() << "/none.pid\n";
    }
    ~user_home_t() { pel_test::stop_processes_below(dir.path()); }
    std::string path() const { return dir.path(); }
    std::string kavex_dir() const { return dir.path() + "/.kavex"; }
    temp_dir_t dir;
};

// Everything below `dir` is the user's from now on.
void give_to_user(const std::string& dir) {
    namespace fs = std::filesystem;
    ::lchown(dir.c_str(), other_uid, other_uid);
    for (const auto& e : fs::recursive_directory_iterator(dir))
        ::lchown(e.path().c_str(), other_uid, other_uid);
}

struct quit_case_t {
    const char* name;
    // The su question is answered and the front end left waiting for its
    // password; otherwise the question is left open.
    bool front_end_runs;
};

void PrintTo(const quit_case_t& c, std::ostream* os) { *os << c.name; }

class RootActionOnARow : public ::testing::TestWithParam<quit_case_t> {};

// Remove on a row of a file in a folder only root may change: the question
// how root is asked for, then the front end's password prompt. Meanwhile the
// window redraws and the job queue runs, a second click on the row acts on
// nothing, and SIGTERM ends the program at once with its results and journal
// stored: the front end is ended with it, so that what it would still report
// reaches nobody and its command never runs.
TEST_P(RootActionOnARow, NothingWaitsAndSigtermEndsTheProgram) {
    const quit_case_t& c = GetParam();
    user_home_t home;
    const std::string note = "written before the row's Remove";
    temp_dir_t top;
    ::chmod(top.path().c_str(), 0755);
    const std::string folder = top.path() + "/root-only";
    fixture::make_dir(folder, 0, 0755);
    const std::string path = folder + "/threat.bin";
    fixture::make_file(path, "virus", 0, 0644);
    // The stand-in front ends first in PATH, each one writing its pid down
    // and waiting for a password nobody gives; the user may run them and
    // write their log.
    kavex_test::su_stand_ins_t front_ends({"beesu"});
    front_ends.put_before_system_path_for_any_user();
    const std::string waiting_pid = home.path() + "/front-end.pid";
    front_ends.env().set("SU_STAND_IN_HANG", waiting_pid);
    // Written only when the quit waited until the test gave up on it.
    const std::string held = home.path() + "/quit-held";

    const int status = run_app(home.path(), {}, [&] {
        // The daemon is up before the program gives up root's rights.
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = false;
        pel::journal()->mess(pel::notify::info, "Test", note);
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path());
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));

        on_row(path, "popup_menuitem_delete");
        ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
        if (c.front_end_runs) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
            gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
            ASSERT_TRUE(run_until([&] { return !read_file(waiting_pid).empty(); }));
        }
        // The window redraws and queued work runs.
        int exposed = 0;
        GtkWidget* window = widget("window1");
        gboolean (*count)(int*) = [](int* n) -> gboolean {
            ++*n;
            return FALSE;
        };
        const gulong handler = g_signal_connect_swapped(window, "expose-event", G_CALLBACK(count), &exposed);
        gtk_widget_queue_draw(window);
        bool job_ran = false;
        pel::pel_io->post([&job_ran] { job_ran = true; }, 0);
        EXPECT_TRUE(run_until([&] { return job_ran && exposed > 0; }));
        g_signal_handler_disconnect(window, handler);
        // A second click on the row: refused, and nobody asked again.
        on_row(path, "popup_menuitem_delete");
        EXPECT_TRUE(journaled(pel::notify::errors, "Scanner",
                              "cannot remove " + path + " - another action on it is under way"));
        EXPECT_EQ(c.front_end_runs ? 1u : 0u, front_ends.calls().size());

        ::kill(::getpid(), SIGTERM);
        static std::string held_file;
        held_file = held;
        g_timeout_add(
            20000,
            [](gpointer) -> gboolean {
                std::ofstream(held_file) << "held\n";
                return FALSE;
            },
            nullptr);
        run_until([] { return false; });
        ADD_FAILURE() << "the program did not end";
    });
    EXPECT_EQ(SIGTERM, exit_code(status));
    EXPECT_FALSE(pel_test::exists(held)) << "the quit waited";
    const std::string journal = read_file(home.kavex_dir() + "/.journal");
    EXPECT_NE(std::string::npos, journal.find(note));
    EXPECT_NE(std::string::npos, journal.find("another action on it is under way"));
    EXPECT_EQ(std::string::npos, journal.find(path + " - removed"));
    for (const char* list : {"/.results", "/.sc_results"})
        EXPECT_NE(std::string::npos, read_file(home.kavex_dir() + list).find(path)) << list;
    // The front end went with the program; its command never ran.
    if (c.front_end_runs) {
        const pid_t front_end = std::atoi(read_file(waiting_pid).c_str());
        ASSERT_LT(0, front_end);
        EXPECT_TRUE(kavex_test::eventually([&] {
            const std::string stat = read_file("/proc/" + std::to_string(front_end) + "/stat");
            const std::string::size_type end = stat.rfind(')');
            return stat.empty() || (end != std::string::npos && stat.compare(end + 2, 1, "Z") == 0);
        })) << "the front end outlived the program";
    }
    const auto calls = front_ends.calls();
    if (c.front_end_runs) {
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ("beesu", calls[0].name);
        // The program that acts on the file as root, asked to remove it.
        ASSERT_LT(3u, calls[0].args.size());
        EXPECT_EQ(pel_actions::file_act_program(), calls[0].args[0]);
        EXPECT_EQ("remove", calls[0].args[1]);
        EXPECT_EQ(path, calls[0].args[3]);
    } else {
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ("virus", read_file(path));
}

INSTANTIATE_TEST_SUITE_P(Prompts, RootActionOnARow,
                         ::testing::Values(quit_case_t{"QuestionOpen", false}, quit_case_t{"FrontEndWaiting", true}),
                         [](const ::testing::TestParamInfo<quit_case_t>& info) { return info.param.name; });

} // namespace
