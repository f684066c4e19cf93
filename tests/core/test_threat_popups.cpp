// The on-access monitor's threat notifications in the running program, sent
// over the real command socket: automatic actions, the pop-up that asks, a
// choice remembered in the monitor's settings, and the Results page's row of
// each threat from its arrival to its answer.
#include <gtest/gtest.h>

#include <glade/glade.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/display_name.h"
#include "base/values.h"
#include "core/pel_main.h"
#include "base/component.h"
#include "base/xml_form.h"
#include "base/glade_xml.h"
#include "conf/pel_conf.h"
#include "core/main_window_handlers.h"
#include "base/dialog_answer.h"
#include "engine_home.h"
#include "journaled.h"
#include "log_capture.h"
#include "monitor/warlin_conf.h"
#include "pel_program.h"
#include "quarantined.h"
#include "program_socket.h"
#include "threat_popup.h"
#include "scanner/pel_scanner.h"
#include "sockets/ipc_command.h"
#include "stored_result.h"
#include "tests/core/command_test_support.h"
#include "threats/results.h"
#include "threats/results_treeview.h"
#include "journal/journal.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using pel_test::exit_code;
using pel_test::read_file;

// A user who started the program before, whose monitor is the stand-in and
// whose monitor settings name `actions` ("InfectedFiles = report", ...).
struct popup_home_t : monitored_home_t {
    explicit popup_home_t(const std::vector<std::string>& actions) {
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
        std::ofstream conf(kavex_dir() + "/kavex-warlin.conf", std::ios::app);
        for (const std::string& line : actions)
            conf << line << "\n";
    }
    std::string file(const std::string& name, const std::string& content = "virus") const {
        const std::string p = path + "/" + name;
        std::ofstream(p) << content;
        return p;
    }
};

const std::vector<std::string> all_report = {
    "InfectedFiles = report", "IncurableFiles = report", "SuspiciousFiles = report", "ActionAdware = report",
    "ActionDialers = report", "ActionJokes = report",    "ActionRiskware = report",  "ActionHacktools = report"};

bool exists(const std::string& path) { return pel_test::exists(path); }

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Everything sent before this was handled: commands reach the GTK thread in
// the order they were sent.
void flush_commands() {
    static int n = 0;
    const std::string marker = "/flush/" + std::to_string(++n);
    send_to_program("report", {"timestamp=1", "action=0", "report=r", "filename=" + marker});
    ASSERT_TRUE(journaled(pel::notify::info, "Warlin Guard", marker));
}

struct auto_case_t {
    const char* name;
    std::string infected_files;    // the monitor's word
    std::string scanner_incurable; // the main settings' word for incurable files
    std::string noncurable;
    bool moved;
};

void PrintTo(const auto_case_t& c, std::ostream* os) { *os << c.name; }

class AutomaticAction : public ::testing::TestWithParam<auto_case_t> {};

TEST_P(AutomaticAction, IsAppliedWithoutAWindow) {
    const auto_case_t& c = GetParam();
    popup_home_t home({"InfectedFiles = " + c.infected_files});
    const std::string path = home.file("threat.com");
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        pel::pel_main()->conf()->ScannerIncurableFiles = c.scanner_incurable;
        const time_t before = time(nullptr);
        ASSERT_EQ("no reply", notify(path, "1", c.noncurable));
        flush_commands();
        EXPECT_TRUE(popups().empty());
        EXPECT_EQ(!c.moved, exists(path));
        EXPECT_EQ(c.moved, has(quarantined(home.path), path));
        if (c.moved) {
            EXPECT_TRUE(journaled(pel::notify::info, "Scanner", path + " - moved to Quarantine"));
            const pel::file_result_t r = stored_result(path);
            EXPECT_EQ(kavex::ipc::action_status_moved, r.action_status);
            // When it was done, not the start of the epoch.
            EXPECT_GE(r.time, before);
        }
    }));
}

INSTANTIATE_TEST_SUITE_P(Words, AutomaticAction,
                         ::testing::Values(auto_case_t{"move", "move", "report", "no", true},
                                           // What the monitor cannot cure is dealt with as the
                                           // scanner deals with incurable files.
                                           auto_case_t{"cure_of_an_incurable_file_moves", "cure", "move", "yes", true},
                                           auto_case_t{"cure_of_an_incurable_file_reported", "cure", "report", "yes",
                                                       false}),
                         [](const ::testing::TestParamInfo<auto_case_t>& info) { return info.param.name; });

TEST(ThreatPopup, AsksWithTheRightActionsAndClosingItMovesTheFile) {
    popup_home_t home(all_report);
    const struct {
        const char* noncurable;
        const char* shown;
        const char* hidden;
    } cases[] = {
        {"no", "actions_combobox_with_cure", "actions_combobox"},
        {"yes", "actions_combobox", "actions_combobox_with_cure"},
    };
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.noncurable);
            const std::string path = home.file(std::string("threat-") + c.noncurable + ".com");
            ASSERT_EQ("no reply", notify(path, "1", c.noncurable));
            ASSERT_TRUE(popup_for(path));
            GtkWidget* window = popup();
            EXPECT_EQ(path + " infected with EICAR",
                      std::string(gtk_label_get_text(GTK_LABEL(part(window, "virus_list_label")))));
            EXPECT_TRUE(visible(part(window, c.shown)));
            EXPECT_FALSE(visible(part(window, c.hidden)));
            EXPECT_EQ(0, gtk_combo_box_get_active(GTK_COMBO_BOX(part(window, c.shown))));
            EXPECT_TRUE(gtk_widget_has_default(part(window, "ok_button")));
            EXPECT_TRUE(exists(path));
            close_window(reinterpret_cast<GtkDialog*>(window));
            EXPECT_TRUE(journaled(pel::notify::info, "Scanner", path + " - moved to Quarantine"));
            EXPECT_FALSE(exists(path));
            EXPECT_TRUE(run_until([] { return popups().empty(); }));
        }
    }));
}

// The cure a person chooses goes through the daemon (the stand-in), and the
// Results page shows when it was done.
TEST(ThreatPopup, ACureChosenInThePopUpIsDoneByTheDaemon) {
    engine_test::engine_home_t home;
    const std::string path = home.path + "/threat.com";
    std::ofstream(path) << "head KAVEX-TEST-INFECTED tail";
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        const time_t before = time(nullptr);
        ASSERT_EQ("no reply",
                  send_to_program("notify", {"threat=1", "report=" + path + " infected with Test.Kavex.Virus",
                                             "path=" + path, "noncurable=no"}));
        ASSERT_TRUE(popup_for(path));
        // The row "cure".
        answer(popup(), 0, false);
        EXPECT_TRUE(run_until([] { return popups().empty(); }));
        EXPECT_TRUE(journaled(pel::notify::info, "Scanner", path + " - cured"));
        EXPECT_EQ("head  tail", read_file(path));
        const pel::file_result_t r = stored_result(path);
        EXPECT_EQ(kavex::ipc::action_status_cured, r.action_status);
        EXPECT_GE(r.time, before);
    }));
}

// Whatever lies at the path, only a regular file there is acted on.
TEST(ThreatPopup, NothingButARegularFileAtThePathIsTouched) {
    popup_home_t home(all_report);
    const std::string target = home.file("target", "precious");
    const std::string link = home.path + "/link.com";
    const std::string fifo = home.path + "/fifo.com";
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {link, "is not a regular file"},
        {fifo, "is not a regular file"},
        {"/dev/null", "is not a regular file"},
        {home.path + "/gone.com", "No such file or directory"},
    };
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            ASSERT_EQ("no reply", notify(c.path, "1"));
            EXPECT_TRUE(
                journaled(pel::notify::errors, "Scanner", "cannot get information for file " + c.path + " - " + c.why));
            EXPECT_TRUE(popups().empty());
        }
        // A link put in the file's place while the question is open.
        const std::string swapped = home.file("swapped.com");
        ASSERT_EQ("no reply", notify(swapped, "1"));
        ASSERT_TRUE(popup_for(swapped));
        ASSERT_EQ(0, ::unlink(swapped.c_str()));
        ASSERT_EQ(0, ::symlink(target.c_str(), swapped.c_str()));
        answer(popup(), 1, false);
        EXPECT_TRUE(journaled(pel::notify::errors, "Scanner",
                              "cannot get information for file " + swapped + " - is not a regular file"));
        EXPECT_TRUE(run_until([] { return popups().empty(); }));
        EXPECT_EQ("precious", read_file(target));
        EXPECT_EQ("precious", read_file(swapped));
        EXPECT_EQ("precious", read_file(link));
        EXPECT_TRUE(quarantined(home.path).empty());
    }));
}

TEST(ThreatPopup, ARememberedChoiceIsStoredAndTheMonitorReloads) {
    popup_home_t home(all_report);
    const std::string conf = home.kavex_dir() + "/kavex-warlin.conf";
    const struct {
        const char* threat;
        const char* line; // null: the file is written unchanged
    } cases[] = {
        {"10", nullptr},
        {"5", "ActionAdware = truncate"},
        // A modified file is taken for an infected one.
        {"3", "InfectedFiles = truncate"},
    };
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.threat);
            const std::string path = home.file(std::string("threat-") + c.threat + ".com");
            const std::string before = read_file(conf);
            ASSERT_EQ("no reply", notify(path, c.threat));
            ASSERT_TRUE(popup_for(path));
            // The row "delete".
            answer(popup(), 2, true);
            EXPECT_TRUE(run_until([] { return popups().empty(); }));
            EXPECT_FALSE(exists(path));
            const std::string after = read_file(conf);
            if (std::string(c.threat) == "5") {
                // The Settings window's monitor page shows the choice at once.
                GtkWidget* combo =
                    pel::pel_main()->component("Settings")->xml_form()->xml()->get("warlin_adware_combobox");
                gchar* shown = gtk_combo_box_get_active_text(GTK_COMBO_BOX(combo));
                EXPECT_STREQ("delete", shown);
                g_free(shown);
            }
            if (c.line) {
                EXPECT_EQ(std::string::npos, before.find(c.line));
                EXPECT_NE(std::string::npos, after.find(std::string("\n") + c.line + "\n")) << after;
            } else {
                EXPECT_EQ(before, after);
            }
        }
    }));
    const std::vector<std::string> lines = home.received();
    EXPECT_EQ(3, std::count(lines.begin(), lines.end(), "reload"));
}

// "Ignore" for all files stores "pass", which the Settings window's lists
// for infected and incurable files do not offer: the window shows it all the
// same, and its OK after an edit elsewhere leaves it in the file.
TEST(ThreatPopup, AnIgnoreForAllFilesIsShownBySettingsAndKeptByItsOk) {
    popup_home_t home(all_report);
    const std::string conf = home.kavex_dir() + "/kavex-warlin.conf";
    const struct {
        const char* threat;
        const char* noncurable;
        int ignore_row;
        const char* combo; // of the Settings window
    } cases[] = {
        {"1", "no", 3, "warlin_infected_combobox"},
        {"2", "yes", 2, "warlin_incurable_combobox"},
    };
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.threat);
            const std::string path = home.file(std::string("threat-") + c.threat + ".com");
            ASSERT_EQ("no reply", notify(path, c.threat, c.noncurable));
            ASSERT_TRUE(popup_for(path));
            answer(popup(), c.ignore_row, true);
            EXPECT_TRUE(run_until([] { return popups().empty(); }));
            EXPECT_TRUE(exists(path));
        }
        const pel::glade_xml_t* settings = pel::pel_main()->component("Settings")->xml_form()->xml();
        auto shown = [settings](const char* name) {
            gchar* text = gtk_combo_box_get_active_text(GTK_COMBO_BOX(settings->get(name)));
            const std::string s = text ? text : "";
            g_free(text);
            return s;
        };
        pel_icon_component_press_5(nullptr, nullptr);
        GtkWidget* window = settings->get("window1");
        ASSERT_TRUE(visible(window));
        for (const auto& c : cases)
            EXPECT_EQ("ignore", shown(c.combo)) << c.combo;
        gtk_range_set_value(GTK_RANGE(settings->get("notify_timeout_hscale")), 42);
        gtk_button_clicked(GTK_BUTTON(settings->get("ok_button")));
        EXPECT_FALSE(visible(window));
        const std::string stored = read_file(conf);
        EXPECT_NE(std::string::npos, stored.find("\nInfectedFiles = pass\n")) << stored;
        EXPECT_NE(std::string::npos, stored.find("\nIncurableFiles = pass\n")) << stored;
        EXPECT_EQ(42, pel::pel_main()->conf()->NotifyTimeout);
    }));
}

// A word the Settings window has no row for, in another of the monitor's
// keys (as the central server's configuration may bring it), leaves the
// window behind; the choice is stored, the monitor reloads and the pop-up
// does what was chosen, each time.
TEST(ThreatPopup, AChoiceForAllIsAppliedWhenTheSettingsWindowCannotShowAnotherKey) {
    popup_home_t home(all_report);
    const std::string conf = home.kavex_dir() + "/kavex-warlin.conf";
    const struct {
        const char* threat;
        const char* line;
    } cases[] = {{"5", "ActionAdware = truncate"}, {"8", "ActionRiskware = truncate"}};
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        pel::pel_main()->warlin_conf()->ActionJokes = "zap";
        kavex_test::log_capture log;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.threat);
            const std::string path = home.file(std::string("threat-") + c.threat + ".com");
            ASSERT_EQ("no reply", notify(path, c.threat));
            ASSERT_TRUE(popup_for(path));
            // The row "delete".
            answer(popup(), 2, true);
            EXPECT_TRUE(run_until([] { return popups().empty(); }));
            EXPECT_FALSE(exists(path));
            EXPECT_NE(std::string::npos, read_file(conf).find(std::string("\n") + c.line + "\n")) << read_file(conf);
        }
        // The warning names the file and the key before what the window made of it.
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::pair<unsigned long, std::string>& l) {
            return l.first == LOG_WARNING && l.second == conf + ": ActionJokes = zap: unknown action:zap for combobox";
        }));
    }));
    const std::vector<std::string> lines = home.received();
    EXPECT_EQ(2, std::count(lines.begin(), lines.end(), "reload"));
}

// A notice that is no news of a threat in a file is refused with a log
// line: no pop-up offers to delete a file nothing was found in, and a path
// holding a zero byte, which every system call would read only up to it, is
// never taken for the file it would then name.
TEST(ThreatPopup, ANoticeOfNoThreatIsRefusedWithALogLineAndNoPopUp) {
    popup_home_t home(all_report);
    const std::string path = home.file("clean.com");
    const struct {
        const char* threat;
        std::string path;
        std::string why;
    } cases[] = {
        {"0", path, "kind 0 is no threat"},
        {"11", path, "kind 11 is no threat"},
        {"-1", path, "kind -1 is no threat"},
        // Refused by the command server where it arrives, before any queue.
        {"1", path + std::string(1, '\0') + "/x", ""},
    };
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        kavex_test::log_capture log;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.threat);
            // Sent as the monitor would, as an archive of its own: the
            // stand-in's command line cannot hold a zero byte.
            const int fd = cmdtest::raw_connect(pel::values::pel_socket());
            ASSERT_LE(0, fd);
            cmdtest::send_text(fd, kavex::ipc::to_archive(kavex::ipc::command_t("notify")("threat", c.threat)(
                                       "report", c.path + " infected with EICAR")("path", c.path)("noncurable", "no")));
            EXPECT_TRUE(cmdtest::peer_closes(fd));
            ::close(fd);
            flush_commands();
            EXPECT_TRUE(popups().empty());
            if (!c.why.empty()) {
                EXPECT_TRUE(log.has(LOG_WARNING, "notification for " + pel_utils::display_path(c.path) + ": " + c.why +
                                                     "; refused"));
            } else {
                const auto lines = log.lines();
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::pair<unsigned long, std::string>& l) {
                    return l.first == LOG_WARNING && l.second.rfind("server: notify: refused ", 0) == 0;
                }));
            }
        }
        EXPECT_EQ("virus", read_file(path));
        for (const pel::message_t& m : pel::journal()->get_messages())
            EXPECT_EQ(std::string::npos, m.text.find(path)) << m.text;
    }));
}

// The pop-up's "Threat:" line codes every name of the report as the path
// above it is: an archive's member turned around by U+202E, or a threat's
// name holding one, reads as what it is.
TEST(ThreatPopup, EveryNameInTheReportIsShownCodedAsThePathIs) {
    popup_home_t home(all_report);
    const std::string path = home.file("archive.zip");
    const std::string report = path + " - archive ZIP\n>" + path + "/invoice\u202efdp.exe infected with EI\u202eCAR\n";
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        ASSERT_EQ("no reply",
                  send_to_program("notify", {"threat=1", "report=" + report, "path=" + path, "noncurable=no"}));
        ASSERT_TRUE(popup_for(path));
        EXPECT_EQ(path + " - archive ZIP\n>" + path + "/invoice\\u202efdp.exe infected with EI\\u202eCAR\n",
                  std::string(gtk_label_get_text(GTK_LABEL(part(popup(), "virus_list_label")))));
        answer(popup(), 3, false);
        EXPECT_TRUE(run_until([] { return popups().empty(); }));
    }));
}

TEST(ThreatPopup, ABurstIsAskedAboutOneAtATimeInOrder) {
    popup_home_t home(all_report);
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i)
        paths.push_back(home.file("burst-" + std::to_string(i) + ".com"));
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        for (const std::string& p : paths) {
            ASSERT_EQ("no reply", notify(p, "1"));
            // The monitor may tell of the same file again while it is asked
            // about: it is asked about once.
            ASSERT_EQ("no reply", notify(paths[0], "1"));
        }
        // Another threat in the same file is news: it waits for its turn.
        ASSERT_EQ("no reply", notify(paths[0], "7"));
        std::vector<std::string> asked = paths;
        asked.push_back(paths[0]);
        for (const std::string& p : asked) {
            ASSERT_TRUE(popup_for(p));
            // The question does not hold up the rest of the program.
            flush_commands();
            EXPECT_EQ(1u, popups().size());
            // The row "ignore".
            answer(popup(), 3, false);
        }
        EXPECT_TRUE(run_until([] { return popups().empty(); }));
        flush_commands();
        EXPECT_TRUE(popups().empty());
        for (const std::string& p : paths)
            EXPECT_EQ("virus", read_file(p));
    }));
}

} // namespace

namespace {

// The Action text of the path's one row on the Results page: "(no row)"
// without one, "(N rows)" with several.
std::string results_action(const std::string& path) {
    GtkTreeModel* model =
        gtk_tree_view_get_model(GTK_TREE_VIEW(pel::pel_main()->component("Results")->get_widget("results_treeview")));
    std::vector<std::string> actions;
    kavex_test::each_row(model, [&](GtkTreeIter* row) {
        if (kavex_test::cell_text(model, row, 1) == path)
            actions.push_back(kavex_test::cell_text(model, row, 4));
    });
    if (actions.empty())
        return "(no row)";
    return actions.size() == 1 ? actions[0] : "(" + std::to_string(actions.size()) + " rows)";
}

std::string results_number(const char* name) {
    pel::pel_main()->results()->increment_scanner_scanned(0);
    return gtk_label_get_text(
        GTK_LABEL(pel::pel_main()->component("Results")->get_widget(std::string(name) + "_label")));
}

struct arrival_case_t {
    const char* name;
    const char* threat;
    // Answers the shown pop-up; none for a threat the settings deal with.
    std::function<void(GtkWidget*)> answer;
    const char* action;
    bool file_stays;
};

} // namespace

// A threat is on the Results page and in the journal when it arrives, before
// anyone answers; the answer updates that row, and the statistics count the
// threat once, also when the monitor told of it twice.
TEST(ThreatPopup, AThreatIsListedOnArrivalAndItsAnswerUpdatesTheSameRowCountedOnce) {
    popup_home_t home(
        {"InfectedFiles = report", "IncurableFiles = report", "SuspiciousFiles = report", "ActionJokes = move"});
    const std::vector<arrival_case_t> cases = {
        {"moved-in-the-pop-up", "1", [](GtkWidget* w) { answer(w, 1, false); }, "moved", false},
        {"removed-in-the-pop-up", "1", [](GtkWidget* w) { answer(w, 2, false); }, "removed", false},
        {"ignored-in-the-pop-up", "1", [](GtkWidget* w) { answer(w, 3, false); }, "ignored", true},
        {"pop-up-closed", "1", [](GtkWidget* w) { close_window(reinterpret_cast<GtkDialog*>(w)); }, "moved", false},
        {"moved-by-the-settings", "7", nullptr, "moved", false},
    };
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        for (const arrival_case_t& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = home.file(std::string(c.name) + ".com");
            ASSERT_EQ("no reply", notify(path, c.threat));
            EXPECT_TRUE(journaled(pel::notify::info, "Warlin Guard", path + " - infected with EICAR"));
            if (c.answer) {
                ASSERT_TRUE(popup_for(path));
                EXPECT_EQ("", results_action(path));
                c.answer(popup());
                EXPECT_TRUE(run_until([] { return popups().empty(); }));
            }
            EXPECT_TRUE(run_until([&] { return results_action(path) == c.action; })) << results_action(path);
            EXPECT_EQ(c.file_stays, exists(path));
        }

        // Told of twice while the first is asked about: listed once, and
        // the second goes with the file.
        const std::string twice = home.file("told-twice.com");
        ASSERT_EQ("no reply", notify(twice, "1"));
        ASSERT_EQ("no reply", notify(twice, "4"));
        ASSERT_TRUE(popup_for(twice));
        EXPECT_EQ("", results_action(twice));
        answer(popup(), 1, false);
        EXPECT_TRUE(journaled(pel::notify::errors, "Scanner",
                              "cannot get information for file " + twice + " - No such file or directory"));
        EXPECT_TRUE(run_until([] { return popups().empty(); }));
        EXPECT_EQ("moved", results_action(twice));

        const std::string threats = std::to_string(cases.size() + 1);
        EXPECT_EQ(threats, results_number("threats"));
        EXPECT_EQ(threats, results_number("infected"));
        // All but the one ignored.
        EXPECT_EQ(std::to_string(cases.size()), results_number("cured"));
    }));
}
