// The command socket of the running program, over the real socket: a second
// start's "show" and "scan", and the on-access monitor's reports, messages
// and status changes.
#include <gtest/gtest.h>

#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "base/pel_io.h"
#include "base/state_writer.h"
#include "base/values.h"
#include "command_test_support.h"
#include "conf/conf_opt_value.h"
#include "core/pel_main.h"
#include "core/control_panel/control_panel.h"
#include "desktop/pel_pictures.h"
#include "base/dialog_answer.h"
#include "engine_home.h"
#include "eventually.h"
#include "journaled.h"
#include "log_capture.h"
#include "pel_program.h"
#include "program_socket.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_page.h"
#include "scanner/scanning_pathes.h"
#include "sockets/ipc_command.h"
#include "threats/results.h"
#include "journal/journal.h"
#include "result_lists.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using kavex_test::eventually;
using pel_test::exit_code;
using pel_test::pel_program_t;
using pel_test::read_file;

std::string folder_with_sample(const engine_home_t& home, const std::string& name) {
    const std::string dir = home.path + "/" + name;
    ::mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/sample.txt") << "clean\n";
    return dir;
}

bool requested(const engine_home_t& home, const std::string& path) {
    return read_file(home.requests()).find(path) != std::string::npos;
}

TEST(CommandSocket, IsOpenToTheOwnerOnlyWhileTheProgramRuns) {
    engine_home_t home;
    const std::string socket = home.kavex_dir() + "/.kavex-pel";
    pel_program_t program(home, {"--tray"});
    struct stat st = {};
    ASSERT_TRUE(eventually([&] { return ::lstat(socket.c_str(), &st) == 0; })) << program.output();
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    program.signal(SIGTERM);
    EXPECT_EQ(SIGTERM, exit_code(program.wait_exit())) << program.output();
    EXPECT_FALSE(pel_test::exists(socket));
}

// The file manager starts the program with "--scan" and the items' URIs.
TEST(CommandSocket, ASecondStartShowsTheHiddenWindowAndScansItsFolder) {
    engine_home_t home;
    const std::string plain = folder_with_sample(home, "plain");
    const std::string blank = folder_with_sample(home, "a b");
    const struct {
        std::vector<std::string> args;
        std::string scanned;
    } cases[] = {
        {{"--scan", plain}, plain + "/sample.txt"},
        {{"--scan", "file://" + home.path + "/a%20b"}, blank + "/sample.txt"},
    };
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        GtkWidget* window = widget("window1");
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args.back());
            ASSERT_FALSE(visible(window));
            pel_program_t second(home, c.args);
            EXPECT_EQ(0, exit_code(second.wait_exit())) << second.output();
            EXPECT_TRUE(run_until([&] { return visible(window); }));
            EXPECT_TRUE(run_until([&] { return requested(home, c.scanned) && !pel::pel_scanner->is_active(); }));
            gtk_widget_hide(window);
        }
    }));
}

TEST(CommandSocket, AScanAskedForDuringAScanWaitsAndIsOfferedAtItsEnd) {
    // The daemon's answers come late enough for the first scan to be
    // running when the second start asks.
    engine_home_t home({"DelayMs = 30000"});
    const std::string first = folder_with_sample(home, "first");
    const std::string waiting = folder_with_sample(home, "waiting");
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_scanner->scan({first}, false, {}, false, 0, 0);
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->is_active(); }));
        pel_program_t second(home, {"--scan", waiting});
        EXPECT_EQ(0, exit_code(second.wait_exit())) << second.output();
        EXPECT_TRUE(run_until([&] { return pel::scanning_pathes().get() == std::vector<std::string>{waiting}; }));
        EXPECT_FALSE(requested(home, waiting));
        std::string question;
        dialog_answer_t answer([&](GtkDialog* d) {
            question = engine_test::string_property(d, "text");
            gtk_dialog_response(d, GTK_RESPONSE_OK);
        });
        pel::pel_scanner->stop();
        ASSERT_TRUE(run_until([&] { return answer.answered(); }));
        EXPECT_EQ("Have unporcessed scannings, begin scanning?", question);
        EXPECT_TRUE(run_until([&] { return requested(home, waiting + "/sample.txt"); }));
        pel::pel_scanner->stop();
    }));
}

// Hands a "scan" of `paths` over as a peer of the person's may, and returns
// once the program closed the connection: the command was taken.
bool hand_over_scan(const std::vector<std::string>& paths) {
    const int fd = cmdtest::raw_connect(pel::values::pel_socket());
    if (fd < 0)
        return false;
    cmdtest::send_text(fd, kavex::ipc::to_archive(
                               kavex::ipc::command_t("scan")("args", conf_opt_value_t::get_string_from_vector(paths))));
    ::shutdown(fd, SHUT_WR);
    const bool taken = cmdtest::peer_closes(fd);
    ::close(fd);
    return taken;
}

// `dir` followed by names of 200 bytes until the path holds `bytes` or more.
std::string path_of_at_least(const std::string& dir, std::size_t bytes) {
    std::string path = dir;
    while (path.size() < bytes)
        path += "/" + std::string(200, 'm');
    return path;
}

// A path no file can have, in a scan a peer hands over: refused where it
// arrives and told in the journal in a few words, one record for a command
// however many it holds; never asked of the daemon, a row of either list or
// a record of their files. A name with a zero byte would otherwise be
// scanned as the name before it.
TEST(CommandSocket, APathNoFileCanHaveIsRefusedNeverScannedOrKept) {
    engine_home_t home;
    const std::string plain = folder_with_sample(home, "plain");
    const std::string cut = folder_with_sample(home, "cut");
    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back("relative-" + std::to_string(i));
    const struct {
        const char* what;
        std::vector<std::string> paths;
        // The end of the record, when it says how many more.
        std::string more;
    } rows[] = {
        {"a megabyte long", {path_of_at_least(plain, 1000 * 1000)}, ""},
        {"longer than PATH_MAX", {path_of_at_least(plain, PATH_MAX)}, ""},
        {"a name longer than NAME_MAX", {plain + "/" + std::string(NAME_MAX + 1, 'n')}, ""},
        {"relative", {"elsewhere/notes.txt"}, ""},
        {"a zero byte", {cut + std::string(1, '\0') + "/sample.txt"}, ""},
        {"a thousand relative ones", many, " and 990 more"},
    };
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            const std::size_t records = pel::journal()->get_messages().size();
            ASSERT_TRUE(hand_over_scan(row.paths));
            // Told at once, on the connection's thread, in a record of a few
            // words: a megabyte sent is not a megabyte of the journal.
            std::vector<pel::message_t> told;
            ASSERT_TRUE(run_until([&] {
                told = pel::journal()->get_messages();
                return told.size() > records;
            }));
            ASSERT_EQ(records + 1, told.size());
            const auto& record = told.back();
            EXPECT_EQ(pel::notify::errors, record.type);
            EXPECT_EQ("Scanner", record.component);
            EXPECT_EQ(0u, record.text.find("Not scanned, ")) << record.text;
            EXPECT_LT(record.text.size(), 4000u);
            if (!row.more.empty()) {
                EXPECT_EQ(record.text.size() - row.more.size(), record.text.rfind(row.more)) << record.text;
            }
        }
        // A scan handed over after them has ended: had any of them been
        // taken, it would have been scanned by now.
        ASSERT_TRUE(hand_over_scan({plain}));
        ASSERT_TRUE(
            run_until([&] { return requested(home, plain + "/sample.txt") && !pel::pel_scanner->is_active(); }));
        ASSERT_TRUE(run_until([] { return pel::pel_io->queued() == 0; }));
        pel::pel_main()->results()->store();
        pel::pel_main()->sc_results()->store();
        ASSERT_TRUE(pel::state_writer().try_all_now());
        const std::string requests = read_file(home.requests());
        const std::string kept =
            read_file(home.kavex_dir() + "/.results") + read_file(home.kavex_dir() + "/.sc_results");
        const list_rows_t scan_rows = list_rows("Scanner Panel"), results_rows = list_rows("Results");
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            const std::string& path = row.paths.front();
            EXPECT_FALSE(has_row(scan_rows, path));
            EXPECT_FALSE(has_row(results_rows, path));
            if (!path.empty()) {
                EXPECT_EQ(std::string::npos, requests.find(path));
                EXPECT_EQ(std::string::npos, kept.find(path));
            }
        }
        EXPECT_FALSE(requested(home, std::string(200, 'm')));
        EXPECT_FALSE(requested(home, cut));
        EXPECT_FALSE(requested(home, "relative-"));
        EXPECT_TRUE(scan_rows.empty());
        EXPECT_TRUE(results_rows.empty());
    }));
}

GtkTreeModel* results_model() {
    GtkWidget* view = pel::pel_main()->component("Results")->get_widget("results_treeview");
    return gtk_tree_view_get_model(GTK_TREE_VIEW(view));
}

struct row_t {
    std::string action;
    GdkPixbuf* icon = nullptr;
    bool found = false;
};

row_t results_row(const std::string& path) {
    enum { col_source_icon = 0, col_name = 1, col_action = 4 };
    row_t row;
    GtkTreeModel* model = results_model();
    kavex_test::each_row(model, [&](GtkTreeIter* it) {
        if (kavex_test::cell_text(model, it, col_name) != path)
            return;
        GdkPixbuf* icon = nullptr;
        gtk_tree_model_get(model, it, col_source_icon, &icon, -1);
        row.found = true;
        row.action = kavex_test::cell_text(model, it, col_action);
        row.icon = icon;
        if (icon)
            g_object_unref(icon);
    });
    return row;
}

bool journal_mentions(const std::string& text) {
    for (const auto& m : pel::journal()->get_messages())
        if (m.text.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(CommandSocket, MonitorReportsReachTheJournalAndTheResultsPage) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        kavex_test::log_capture log;
        // As the monitor reports a file it handled.
        const auto report = [](const std::string& path, const std::string& action, const std::string& time) {
            return send_to_program("report", {"timestamp=" + time, "action=" + action,
                                              "report=" + path + " infected with EICAR", "filename=" + path});
        };
        ASSERT_EQ("no reply", report("/tmp/a", "6", "1700000000"));
        EXPECT_TRUE(journaled(pel::notify::info, "Warlin Guard", "/tmp/a removed"));
        const row_t removed = results_row("/tmp/a");
        EXPECT_TRUE(removed.found);
        EXPECT_EQ("removed", removed.action);
        EXPECT_EQ(pel_pictures::warlin_icon(), removed.icon);

        // Postponed: nothing to show. Not a number: dropped, and logged, by
        // the job queue.
        report("/tmp/postponed", "3", "1700000000");
        report("/tmp/malformed", "six", "1700000000");
        report("/tmp/bad-time", "6", "17e8");
        // Nothing done: the path alone. Commands are served in order, so
        // once this one is journalled the ones before it were handled.
        report("/tmp/d", "0", "1700000000");
        EXPECT_TRUE(journaled(pel::notify::info, "Warlin Guard", "/tmp/d"));
        EXPECT_TRUE(results_row("/tmp/d").found);
        for (const char* path : {"/tmp/postponed", "/tmp/malformed", "/tmp/bad-time"}) {
            EXPECT_FALSE(journal_mentions(path)) << path;
            EXPECT_FALSE(results_row(path).found) << path;
        }
        int dropped = 0;
        for (const auto& line : log.lines())
            if (line.first == LOG_WARNING && line.second.find("bad lexical cast") == 0)
                ++dropped;
        EXPECT_EQ(2, dropped);
    }));
}

TEST(CommandSocket, AMonitorMessageIsJournalledAsImportant) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        ASSERT_EQ("no reply",
                  send_to_program("message", {"archive=22 serialization::archive 9 0 0 12 Warlin Guard 6 10 %s "
                                              "started 0 0 1 0 12 Warlin Guard"}));
        EXPECT_TRUE(journaled(pel::notify::important_message, "Warlin Guard", "Warlin Guard started"));
    }));
}

TEST(CommandSocket, AMonitorStatusChangeRefreshesTheHiddenPanelAtOnce) {
    monitored_home_t home;
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        ASSERT_FALSE(visible(widget("window1")));
        // Whatever start-up left queued has run.
        ASSERT_TRUE(run_until([] { return pel::pel_io->queued() == 0; }));
        // The panel's own refresh does not run while the window is hidden:
        // only the command can set this back.
        pel::pel_main()->tray_status.warlin_running = false;
        ASSERT_EQ("no reply", send_to_program("warlin_status_changed"));
        EXPECT_TRUE(run_until([] { return pel::pel_main()->tray_status.warlin_running; }));
    }));
}

} // namespace
