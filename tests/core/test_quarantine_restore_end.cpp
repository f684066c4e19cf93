// A restore from the Quarantine page, in the running program as an ordinary
// user, ended by SIGKILL or SIGTERM at each of its moments: before the
// overwrite question, under it, right after its "Yes", and at each step of
// the store (the staged build raises the signal at the named step, see
// base/staged_cue.h). At the next start the file is at its place or in the
// Quarantine, never both, with its mode as it was there; the page, the
// Results page and the journal say where it is, once; and a file that stayed
// in the Quarantine restores again. And the backup of a cured file, restored
// over it, is listed as restored, not as cured, and counted no more. Each
// run in a child process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/chooser_user.h"
#include "base/component.h"
#include "base/dialog_answer.h"
#include "base/fs.h"
#include "base/staged_cue.h"
#include "base/su_stand_ins.h"
#include "journal/journal.h"
#include "conf/pel_conf.h"
#include "journaled.h"
#include "scanner/pel_scanner.h"
#include "threats/results.h"
#include "reborn_file.h"
#include "result_lists.h"
#include "tree_rows.h"
#include "user_engine_home.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;
using pel_test::exit_code;
using pel_test::exists;
using pel_test::read_file;

const std::string content = "virus";
const std::string users = "the user's";
// The mode the information file records (0644), and the store's.
const mode_t recorded_mode = 0644;
const mode_t store_mode = 0600;

// A moment of the restore: a step the store or the page names, or one of
// these two, which the test reaches through the question itself.
const char* const under_question = "under the question";
const char* const asking = "restore_asking";

struct end_row_t {
    const char* moment;
    int signal;
    // A file lies at the target: the overwrite question is asked.
    bool target_exists;
    // Restore to a chosen folder.
    bool to_folder;
    // The file is at its place after the next start.
    bool restored;
};

void PrintTo(const end_row_t& r, std::ostream* os) {
    *os << (r.to_folder ? "restore to, " : "restore, ") << (r.target_exists ? "over a file, " : "")
        << (r.signal == SIGKILL ? "SIGKILL at " : "SIGTERM at ") << r.moment;
}

// A home the program runs in as an ordinary user, with one entry in its
// quarantine as the program leaves it: the stored file of mode 0600 beside
// its information file.
struct restore_home_t : user_engine_home_t {
    restore_home_t() : user_engine_home_t({}) {
        std::ofstream(kavex_dir() + "/kavex-pel.conf") << "#version: 2\nQuarantineTimeout = 30\nQuarantineSize = 50\n";
        ::mkdir(store().c_str(), 0700);
        ::mkdir(p("t").c_str(), 0755);
        ::mkdir(p("to").c_str(), 0755);
        std::ofstream(stored()) << content;
        ::chmod(stored().c_str(), store_mode);
        std::ofstream(stored() + "__file_info")
            << "time = " << (time(nullptr) - 3600) << "\nquarantine_name = " << stored()
            << "\noriginal_name = " << p("t/x.bin") << "\nmode = " << (S_IFREG | recorded_mode)
            << "\nuid = " << other_uid << "\ngid = " << other_uid
            << "\nvirus_list = \next_virus_list = \nprocess = \np_uid = 0\np_gid = 0\ntype = \nstate = \nreport = "
            << p("t/x.bin") << " infected with EICAR-Test-File\\n\n";
    }
    std::string store() const { return kavex_dir() + "/quarantine"; }
    std::string stored() const { return store() + "/x.bin"; }
    std::string p(const std::string& rel) const { return path + "/" + rel; }
};

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& path : fs::get_file_list(dir))
        names.push_back(path.substr(path.rfind('/') + 1));
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

GtkWidget* quarantine_page(const char* name) { return pel::pel_main()->component("Quarantine")->get_widget(name); }

std::vector<std::string> listed() {
    return kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(quarantine_page("quarantine_treeview"))), 1);
}

// Shows the page and selects its entry, as the program's user.
void as_user_on_the_page(const restore_home_t& home) {
    // The daemon is up before the program gives up root's rights.
    ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
    give_to_user(home.path);
    ASSERT_EQ(0, setgid(other_uid));
    ASSERT_EQ(0, setuid(other_uid));
    set_qu_free_space(1 << 30, 1 << 30);
    pel::pel_main()->switch_component("Quarantine");
    GtkTreeView* view = GTK_TREE_VIEW(quarantine_page("quarantine_treeview"));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    gtk_tree_selection_unselect_all(selection);
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    kavex_test::each_row(model, [&](GtkTreeIter* it) {
        if (kavex_test::cell_text(model, it, 1) == "x.bin")
            gtk_tree_selection_select_iter(selection, it);
    });
}

// Everything below `dir` is root's again.
void give_to_root(const std::string& dir) {
    ::lchown(dir.c_str(), 0, 0);
    for (const auto& path : fs::get_file_list(dir)) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            give_to_root(path);
        else
            ::lchown(path.c_str(), 0, 0);
    }
}

bool question_shown() { return shown_window(is_message_dialog) != nullptr; }

// The next overwrite question is answered "Yes".
void say_yes() {
    when(question_shown, [] { gtk_dialog_response(GTK_DIALOG(shown_window(is_message_dialog)), GTK_RESPONSE_YES); });
}

// Restore or Restore to of the selected entry; the folder chooser of
// Restore to picks `folder`.
void restore(bool to_folder, const std::string& folder, chooser_user_t& chooser) {
    if (to_folder) {
        chooser.prepare = [folder](GtkFileChooser* c) { gtk_file_chooser_set_current_folder(c, folder.c_str()); };
        chooser.ready = [folder](GtkFileChooser* c) { return filename_is(c, folder); };
        chooser.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
        chooser.expect_dialog();
    }
    gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page(to_folder ? "restore_to_menuitem" : "restore_menuitem")));
}

// The journal's lines of the page.
std::vector<std::string> page_lines() {
    std::vector<std::string> lines;
    for (const auto& m : pel::journal()->get_messages())
        if (m.component == "Pelmora")
            lines.push_back(m.text);
    return lines;
}

class QuarantineRestoreEnd : public ::testing::TestWithParam<end_row_t> {};

TEST_P(QuarantineRestoreEnd, TheNextStartShowsTheFileAtOnePlace) {
    const end_row_t row = GetParam();
    restore_home_t home;
    const std::string folder = row.to_folder ? home.p("to") : home.p("t");
    const std::string target = folder + "/x.bin";
    if (row.target_exists)
        std::ofstream(target) << users;
    const std::string moment = row.moment;
    const int signal = row.signal;

    const int status = run_app(home.path, {}, [&] {
        as_user_on_the_page(home);
        if (moment == under_question)
            when(question_shown, [signal] { raise(signal); });
        else
            setenv(pel::staged_cue_variable, (moment + " " + std::to_string(signal)).c_str(), 1);
        // Yes, unless the end must find the question open.
        if (moment != under_question && !(moment == asking && signal == SIGTERM))
            say_yes();
        chooser_user_t chooser;
        restore(row.to_folder, folder, chooser);
        // SIGTERM: the program ends at its next turn of the main loop.
        run_until([] { return false; });
        ADD_FAILURE() << "the program did not end";
    });
    if (signal == SIGKILL)
        ASSERT_EQ(-1000 - SIGKILL, exit_code(status));
    else
        ASSERT_EQ(SIGTERM, exit_code(status));
    // The next start is the same user's, as the killed one was: it begins as
    // root here, like this one (see as_user_on_the_page).
    give_to_root(home.path);

    const std::string line = "x.bin restored to " + target + (row.to_folder ? "." : "") +
                             (row.target_exists ? "The existing file is overwritten." : "");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        as_user_on_the_page(home);
        ASSERT_TRUE(queue_drained());
        if (row.restored) {
            ASSERT_TRUE(journaled(pel::notify::info, "Pelmora", line));
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(std::vector<std::string>{line}, page_lines());
            EXPECT_TRUE(listed().empty());
            EXPECT_EQ(row.to_folder ? "<no row>" : "restored", action_of(list_rows("Results"), target));
            EXPECT_FALSE(exists(home.stored()));
            EXPECT_FALSE(exists(home.stored() + "__file_info"));
            EXPECT_EQ(content, read_file(target));
            EXPECT_EQ(S_IFREG | recorded_mode, mode_of(target));
            return;
        }
        // Once the restore had begun, the start says it undid it, and where
        // the file is.
        const bool begun = moment.rfind("restore_", 0) == 0 && moment != asking && moment != "restore_agreed";
        EXPECT_EQ(begun ? std::vector<std::string>{"cannot restore x.bin to " + target +
                                                   " - the program was ended before it was done - it is in the "
                                                   "Quarantine as before"}
                        : std::vector<std::string>{},
                  page_lines());
        EXPECT_EQ(std::vector<std::string>{"x.bin"}, listed());
        EXPECT_EQ("<no row>", action_of(list_rows("Results"), target));
        EXPECT_EQ(content, read_file(home.stored()));
        EXPECT_EQ(S_IFREG | store_mode, mode_of(home.stored()));
        EXPECT_EQ(row.target_exists ? users : "", read_file(target));
        EXPECT_EQ(row.target_exists ? std::vector<std::string>{"x.bin"} : std::vector<std::string>{}, names_in(folder));

        // And it restores again.
        if (row.target_exists)
            say_yes();
        chooser_user_t chooser;
        restore(row.to_folder, folder, chooser);
        ASSERT_TRUE(journaled(pel::notify::info, "Pelmora", line));
        EXPECT_TRUE(listed().empty());
    }));
    // Nothing of the restore is left, beside the file or in the store.
    EXPECT_EQ(std::vector<std::string>{"x.bin"}, names_in(folder));
    EXPECT_TRUE(names_in(home.store()).empty()) << ::testing::PrintToString(names_in(home.store()));
    EXPECT_EQ(content, read_file(target));
    EXPECT_EQ(S_IFREG | recorded_mode, mode_of(target));
}

std::vector<end_row_t> end_rows() {
    std::vector<end_row_t> rows;
    // Over a file, at every moment: the store's steps from its first change
    // on leave the file at its place once it was renamed there; SIGTERM lets
    // a restore under way end.
    const struct {
        const char* moment;
        bool placed;
    } moments[] = {
        {asking, false},
        {under_question, false},
        {"restore_agreed", false},
        {"restore_marked", false},
        {"restore_mode_set", false},
        {"restore_placed", true},
        {"restore_old_dropped", true},
        {"restore_record_dropped", true},
    };
    for (const auto& m : moments) {
        rows.push_back(end_row_t{m.moment, SIGKILL, true, false, m.placed});
        const bool asked_yet = m.moment != std::string(asking) && m.moment != std::string(under_question);
        rows.push_back(end_row_t{m.moment, SIGTERM, true, false, asked_yet});
    }
    // Nothing to overwrite, and Restore to.
    rows.push_back(end_row_t{"restore_marked", SIGKILL, false, false, false});
    rows.push_back(end_row_t{"restore_placed", SIGKILL, false, false, true});
    rows.push_back(end_row_t{"restore_record_dropped", SIGKILL, false, false, true});
    rows.push_back(end_row_t{"restore_placed", SIGTERM, false, false, true});
    rows.push_back(end_row_t{"restore_mode_set", SIGKILL, false, true, false});
    rows.push_back(end_row_t{"restore_placed", SIGKILL, false, true, true});
    rows.push_back(end_row_t{"restore_placed", SIGKILL, true, true, true});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Moments, QuarantineRestoreEnd, ::testing::ValuesIn(end_rows()),
                         [](const ::testing::TestParamInfo<end_row_t>& info) {
                             std::string name = std::string(info.param.to_folder ? "RestoreTo_" : "Restore_") +
                                                (info.param.target_exists ? "OverAFile_" : "") +
                                                (info.param.signal == SIGKILL ? "Kill_" : "Term_") + info.param.moment;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// What the person agreed to have overwritten is the file the question
// showed, as it was then: written to while the question is open, or removed
// and followed by a new file at the inode its removal freed (ext4 gives it
// at once), it is another file, which stays; so does the entry, in the
// Quarantine.
TEST(RestoreOverwrite, ReplacesOnlyTheFileAsItWasWhenAsked) {
    const std::string newer = "the user's newer text";
    const struct {
        const char* name;
        std::vector<std::string> argv;
    } cases[] = {
        {"written to in place", {"/bin/sh", "-c", "printf '%s' \"$1\" >\"$2\"", "sh", newer}},
        {"a new file at the freed inode", {"/usr/bin/python3", "-c", reborn, newer}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restore_home_t home;
        const std::string target = home.p("t/x.bin");
        std::ofstream(target) << users;
        std::vector<std::string> argv = c.argv;
        argv.push_back(target);
        kavex_test::su_root_bridge_t person(other_uid);
        EXPECT_TRUE(app_passes(home.path, {}, [&] {
            as_user_on_the_page(home);
            when(question_shown, [&] {
                ASSERT_EQ(0, person.run(argv));
                gtk_dialog_response(GTK_DIALOG(shown_window(is_message_dialog)), GTK_RESPONSE_YES);
            });
            chooser_user_t chooser;
            restore(false, home.p("t"), chooser);
            ASSERT_TRUE(journaled(pel::notify::errors, "Pelmora",
                                  "cannot restore " + target + " - another file was put in its place meanwhile"));
            ASSERT_TRUE(queue_drained());
            EXPECT_TRUE(page_lines().size() == 1) << ::testing::PrintToString(page_lines());
            EXPECT_EQ(std::vector<std::string>{"x.bin"}, listed());
        }));
        EXPECT_EQ(newer, read_file(target));
        EXPECT_EQ(content, read_file(home.stored()));
        EXPECT_TRUE(exists(home.stored() + "__file_info"));
        EXPECT_EQ(std::vector<std::string>{"x.bin"}, names_in(home.p("t")));
    }
}

// The numbers of the Results page's statistics, as shown, one "name number"
// a line.
std::string results_numbers() {
    // Draws them now.
    pel::pel_main()->results()->increment_scanner_scanned(0);
    std::string text;
    for (const char* name : {"scanned_scanner", "scanned_warlin", "scanned_total", "infected", "malicious",
                             "suspicious", "threats", "cured"})
        text += std::string(name) + " " +
                gtk_label_get_text(
                    GTK_LABEL(pel::pel_main()->component("Results")->get_widget(std::string(name) + "_label"))) +
                "\n";
    return text;
}

TEST(RestoredBackup, IsListedAsRestoredAndCountedNoMore) {
    const std::string infected = "head KAVEX-TEST-INFECTED tail\n";
    // What the stand-in daemon makes of it.
    const std::string cured = "head  tail\n";
    user_engine_home_t home({});
    const std::string mine = home.top.path() + "/mine";
    ASSERT_EQ(0, ::mkdir(mine.c_str(), 0755));
    const std::string path = mine + "/plain.bin";
    write_file(path, infected);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // The daemon is up before the program gives up root's rights.
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = true;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path);
        give_to_user(mine);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));
        ASSERT_TRUE(select_only(path));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_cure")));
        ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), path) == "cured"; }));
        ASSERT_TRUE(queue_drained());
        ASSERT_EQ(cured, read_file(path));
        const std::string numbers = results_numbers();

        set_qu_free_space(1 << 30, 1 << 30);
        pel::pel_main()->switch_component("Quarantine");
        ASSERT_EQ(std::vector<std::string>{"plain.bin"}, listed());
        GtkTreeView* view = GTK_TREE_VIEW(quarantine_page("quarantine_treeview"));
        gtk_tree_selection_select_all(gtk_tree_view_get_selection(view));
        say_yes();
        gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
        ASSERT_TRUE(journaled(pel::notify::info, "Pelmora",
                              "plain.bin restored to " + path + "The existing file is overwritten."));
        ASSERT_TRUE(queue_drained());
        EXPECT_EQ(infected, read_file(path));
        EXPECT_EQ("restored", action_of(list_rows("Results"), path));
        EXPECT_EQ("restored", action_of(list_rows("Scanner Panel"), path));
        EXPECT_EQ(numbers, results_numbers());
    }));
}

} // namespace
