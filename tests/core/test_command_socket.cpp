// The command socket of the running program, over the real socket: a second
// start's "show" and "scan", and the on-access monitor's reports, messages
// and status changes.
#include <gtest/gtest.h>

#include <signal.h>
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
#include "scanner/scanning_pathes.h"
#include "threats/results.h"
#include "journal/journal.h"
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
