// What is chosen for a threat while its judgement waits is done to the file
// the threat was found in, and to nothing put at its path meanwhile: a
// monitor's notice queued behind an open pop-up, asked about or dealt with by
// the settings at its turn, and a row of the scan page kept across a
// restart. In the running program as an ordinary user, against the stand-in
// daemon; the files are saved over as an editor saves them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "base/dialog_answer.h"
#include "base/store_soon.h"
#include "conf/pel_conf.h"
#include "journaled.h"
#include "quarantined.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "threat_popup.h"
#include "user_engine_home.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;
using pel_test::read_file;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";
// What the stand-in daemon makes of it.
const std::string cured = "head  tail\n";
const std::string clean = "a clean document\n";
const std::string changed = "the file changed since the threat was found in it";

// Saves the text at the path as an editor does: a new file, renamed over the
// old one.
void save_over(const std::string& path, const std::string& text) {
    write_file(path + ".new", text);
    ASSERT_EQ(0, ::rename((path + ".new").c_str(), path.c_str()));
}

// The journal's lines naming the path after the first `from`.
std::vector<std::string> said_since(const std::string& path, std::size_t from) {
    const std::vector<std::string> all = journal_lines_naming(path);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

std::vector<std::string> lines_with_path(const std::vector<std::string>& lines, const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        out.push_back(app_test::with_path(line, path));
    return out;
}

// A file of the user's, in a folder of the user's.
struct user_folder_t {
    explicit user_folder_t(const std::string& top) : dir(top + "/mine") { ::mkdir(dir.c_str(), 0755); }
    std::string file(const std::string& name) const {
        const std::string path = dir + "/" + name;
        write_file(path, content);
        return path;
    }
    const std::string dir;
};

// Gives up root's rights once the daemon is up, as the program's user.
void become_the_user(const std::string& home, const std::string& folder) {
    ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
    give_to_user(home);
    give_to_user(folder);
    ASSERT_EQ(0, setgid(kavex_test::other_uid));
    ASSERT_EQ(0, setuid(kavex_test::other_uid));
}

// Everything below `dir` is root's again: the next start is the same
// user's, and begins as root, as the last one did.
void give_to_root(const std::string& dir) {
    ::lchown(dir.c_str(), 0, 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        ::lchown(e.path().c_str(), 0, 0);
}

struct notice_row_t {
    const char* name;
    // The notice's threat kind, and the word the monitor's settings have
    // for it.
    const char* threat;
    // The pop-up's row the person picks; -1 when the settings deal with it.
    int popup_row;
    std::string journal;
};

} // namespace

// Notices wait behind the pop-up of another; meanwhile their files are
// saved over with clean documents. Whatever is chosen at their turn leaves
// the documents.
TEST(WaitingNotices, WhatIsChosenAtTheirTurnIsDoneOnlyToTheFileTheMonitorToldOf) {
    const std::vector<notice_row_t> table = {
        {"Delete in its pop-up", "1", 2, "cannot remove <path> - " + changed},
        {"Quarantine in its pop-up", "1", 1, "cannot move file <path> - " + changed},
        {"Cure in its pop-up", "1", 0, "cannot cure <path> - " + changed},
        {"removed by the settings", "5", -1, "cannot remove <path> - " + changed},
        {"moved by the settings", "6", -1, "cannot move file <path> - " + changed},
        {"cured by the settings", "7", -1, "cannot cure <path> - " + changed},
    };
    user_engine_home_t home({});
    std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app)
        << "InfectedFiles = report\nActionAdware = truncate\nActionDialers = move\nActionJokes = cure\n";
    const user_folder_t mine(home.top.path());
    const std::string first = mine.file("first.bin");
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < table.size(); ++i)
        paths.push_back(mine.file("waiting-" + std::to_string(i) + ".bin"));

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        become_the_user(home.path, mine.dir);
        ASSERT_EQ("no reply", notify(first, "1"));
        ASSERT_TRUE(popup_for(first));
        for (std::size_t i = 0; i < table.size(); ++i)
            ASSERT_EQ("no reply", notify(paths[i], table[i].threat));
        // Each threat is listed and journaled on arrival.
        for (const std::string& path : paths)
            ASSERT_TRUE(run_until([&] { return journal_lines_naming(path).size() == 1; })) << path;
        for (const std::string& path : paths)
            save_over(path, clean);
        // Ignore.
        answer(popup(), 3, false);
        for (std::size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(table[i].name);
            if (table[i].popup_row < 0)
                continue;
            ASSERT_TRUE(popup_for(paths[i]));
            answer(popup(), table[i].popup_row, false);
        }
        ASSERT_TRUE(run_until([] { return popups().empty(); }));
        for (std::size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(table[i].name);
            ASSERT_TRUE(run_until([&] { return said_since(paths[i], 1).size() >= 1; }));
        }
        ASSERT_TRUE(queue_drained());
        for (std::size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(table[i].name);
            EXPECT_EQ(lines_with_path({table[i].journal}, paths[i]), said_since(paths[i], 1));
            EXPECT_EQ(clean, read_file(paths[i]));
        }
        EXPECT_EQ(content, read_file(first));
    }));
    EXPECT_TRUE(quarantined(home.path).empty());
}

namespace {

// The scan page's pop-up menu items.
const char* const cure_item = "popup_menuitem_cure";
const char* const remove_item = "popup_menuitem_delete";
const char* const quarantine_item = "popup_menuitem_quarantine";

const std::vector<std::string> refused_all = {
    "cannot remove <path> - " + changed,
    "cannot move file <path> - " + changed,
    "cannot cure <path> - " + changed,
};

// Chooses Remove, then Quarantine, then Cure on the path's row, each once
// the last has been told; the row stays when it is refused.
void try_all_on_row(const std::string& path) {
    const std::size_t before = journal_lines_naming(path).size();
    std::size_t n = 0;
    for (const char* item : {remove_item, quarantine_item, cure_item}) {
        ASSERT_TRUE(select_only(path)) << "no row " << path;
        gtk_menu_item_activate(GTK_MENU_ITEM(page(item)));
        ++n;
        ASSERT_TRUE(run_until([&] { return said_since(path, before).size() >= n; })) << item;
    }
}

// Chooses one action on the path's row and waits until it is told.
void act_on_row(const std::string& path, const char* item) {
    const std::size_t before = journal_lines_naming(path).size();
    ASSERT_TRUE(select_only(path)) << "no row " << path;
    gtk_menu_item_activate(GTK_MENU_ITEM(page(item)));
    ASSERT_TRUE(run_until([&] { return !said_since(path, before).empty(); })) << item;
    ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), path) != "curing"; }));
}

// A record of the result list as the versions that kept no file wrote it.
std::string old_record(const std::string& path) {
    const std::string report = path + " infected with Test.Kavex.Virus\n";
    return std::to_string(path.size()) + " " + path + " 0 " + std::to_string(report.size()) + " " + report + " " +
           std::to_string(std::time(nullptr)) + " 0 ";
}

} // namespace

// The rows of a scan kept for the next start act only on the file the scan
// judged: Remove, Quarantine and Cure are refused on the row of a file saved
// over since, on the row the program itself said changed while it was
// scanned, and on the rows of a list an older version kept, and done on the
// rows whose files are as they were.
TEST(KeptRows, ActAfterARestartOnlyOnTheFileTheScanJudged) {
    temp_dir_t hold;
    ::chmod(hold.path().c_str(), 0777);
    user_engine_home_t home({"HoldAfterReadFor = RACED", "HoldDir = " + hold.path()});
    std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "InfectedFiles = report\n";
    const user_folder_t mine(home.top.path());
    const std::string raced = mine.file("RACED.bin");
    const std::string saved_over = mine.file("saved-over.bin");
    const std::string removed = mine.file("removed.bin");
    const std::string moved = mine.file("moved.bin");
    const std::string cure = mine.file("cured.bin");
    const std::vector<std::string> kept = {saved_over, removed, moved, cure};

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        become_the_user(home.path, mine.dir);
        const bool no = false;
        // A clean document is saved over the file once the daemon has read
        // it, before it answers.
        pel::pel_scanner->scan({raced}, no, {}, no, 0, 0);
        ASSERT_TRUE(run_until([&] { return ::access((hold.path() + "/read").c_str(), F_OK) == 0; }));
        ::unlink((hold.path() + "/read").c_str());
        save_over(raced, clean);
        std::ofstream(hold.path() + "/go").flush();
        ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
        pel::pel_scanner->scan(kept, no, {}, no, 0, 0);
        ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
        ASSERT_TRUE(queue_drained());
        for (const std::string& path : kept)
            ASSERT_EQ("", action_of(list_rows("Scanner Panel"), path)) << path;
        // Put back the infected file, which the list must not take for the
        // file it judged.
        save_over(raced, content);
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
    }));
    give_to_root(home.path);
    save_over(saved_over, clean);

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        become_the_user(home.path, mine.dir);
        ASSERT_TRUE(queue_drained());
        for (const std::string& path : {raced, saved_over}) {
            SCOPED_TRACE(path);
            const std::size_t before = journal_lines_naming(path).size();
            try_all_on_row(path);
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(lines_with_path(refused_all, path), said_since(path, before));
            EXPECT_EQ("", action_of(list_rows("Scanner Panel"), path));
        }
        EXPECT_EQ(content, read_file(raced));
        EXPECT_EQ(clean, read_file(saved_over));

        const struct {
            std::string path;
            const char* item;
            const char* said;
            const char* action;
        } done[] = {
            {removed, remove_item, "<path> - removed", "removed"},
            {moved, quarantine_item, "<path> - moved to Quarantine", "moved"},
            {cure, cure_item, "<path> - cured", "cured"},
        };
        for (const auto& d : done) {
            SCOPED_TRACE(d.path);
            const std::size_t before = journal_lines_naming(d.path).size();
            act_on_row(d.path, d.item);
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(lines_with_path(std::vector<std::string>{d.said}, d.path), said_since(d.path, before));
            EXPECT_EQ(d.action, action_of(list_rows("Scanner Panel"), d.path));
        }
        EXPECT_FALSE(pel_test::exists(removed));
        EXPECT_FALSE(pel_test::exists(moved));
        EXPECT_EQ(cured, read_file(cure));
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
    }));
    const std::vector<std::string> stored = quarantined(home.path);
    EXPECT_EQ(1, std::count(stored.begin(), stored.end(), moved));

    // A list an older version kept: its rows know no file.
    give_to_root(home.path);
    const std::string old = mine.file("old.bin");
    write_file(home.kavex_dir() + "/.sc_results", "22 serialization::archive 18 0 0 0 0 " + old_record(old) + "\n");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        become_the_user(home.path, mine.dir);
        ASSERT_TRUE(queue_drained());
        const std::size_t before = journal_lines_naming(old).size();
        try_all_on_row(old);
        ASSERT_TRUE(queue_drained());
        EXPECT_EQ(lines_with_path(refused_all, old), said_since(old, before));
        EXPECT_EQ(content, read_file(old));
    }));
}

namespace {

// A Quarantine of the user's, with its entries as the program stores them.
struct store_home_t : user_engine_home_t {
    store_home_t() : user_engine_home_t({}) {
        ::mkdir(store().c_str(), 0700);
        // Entries take a fifth of the free space the test gives; the limit
        // is a tenth.
        std::ofstream(kavex_dir() + "/kavex-pel.conf") << "#version: 2\nQuarantineTimeout = 30\nQuarantineSize = 10\n";
    }
    std::string store() const { return kavex_dir() + "/quarantine"; }
    std::string stored(const std::string& name) const { return store() + "/" + name; }
    std::string original(const std::string& name) const { return path + "/" + name; }
    void put(const std::string& name, const std::string& text, time_t when) const {
        write_file(stored(name), text);
        ::chmod(stored(name).c_str(), 0600);
        std::ofstream(stored(name) + "__file_info")
            << "time = " << when << "\nquarantine_name = " << stored(name) << "\noriginal_name = " << original(name)
            << "\nmode = 33188\nuid = " << kavex_test::other_uid << "\ngid = " << kavex_test::other_uid
            << "\nvirus_list = \next_virus_list = \nprocess = \np_uid = 0\np_gid = 0\ntype = \nstate = \nreport = "
            << original(name) << " infected with EICAR-Test-File\\n\n";
    }
};

std::vector<std::string> quarantine_listed() {
    GtkTreeView* view = GTK_TREE_VIEW(pel::pel_main()->component("Quarantine")->get_widget("quarantine_treeview"));
    return kavex_test::column_texts(gtk_tree_view_get_model(view), 1);
}

bool question_shown() { return shown_window(is_message_dialog) != nullptr; }

// While the next question is open another program stores a new file under
// the entry's name; then the person says Yes.
void stored_anew_under_the_question(const std::string& stored) {
    when(question_shown, [stored] {
        save_over(stored, "a file stored since");
        gtk_dialog_response(GTK_DIALOG(shown_window(is_message_dialog)), GTK_RESPONSE_YES);
    });
}

} // namespace

// The Quarantine's questions: Yes to Remove, or to the deletion of the
// oldest entry while the Quarantine takes more than its share, is for the
// stored files as they were when asked; a file stored under an entry's name
// meanwhile stays.
TEST(QuarantineQuestions, AYesIsForTheStoredFilesAsTheyWereWhenAsked) {
    const std::string stored_since = "a file stored since";
    {
        SCOPED_TRACE("Remove");
        store_home_t home;
        home.put("x.bin", "x", std::time(nullptr) - 3600);
        EXPECT_TRUE(app_passes(home.path, {}, [&] {
            become_the_user(home.path, home.store());
            set_qu_free_space(1 << 30, 1 << 30);
            pel::pel_main()->switch_component("Quarantine");
            GtkTreeView* view =
                GTK_TREE_VIEW(pel::pel_main()->component("Quarantine")->get_widget("quarantine_treeview"));
            gtk_tree_selection_select_all(gtk_tree_view_get_selection(view));
            stored_anew_under_the_question(home.stored("x.bin"));
            gtk_menu_item_activate(
                GTK_MENU_ITEM(pel::pel_main()->component("Quarantine")->get_widget("remove_menuitem")));
            EXPECT_TRUE(journaled(pel::notify::errors, "Pelmora",
                                  "cannot remove x.bin - another file was put in its place meanwhile"));
            EXPECT_EQ(std::vector<std::string>{"x.bin"}, quarantine_listed());
        }));
        EXPECT_EQ(stored_since, read_file(home.stored("x.bin")));
        EXPECT_TRUE(pel_test::exists(home.stored("x.bin") + "__file_info"));
    }
    {
        SCOPED_TRACE("the oldest entry above the size limit");
        store_home_t home;
        // 200 bytes of 1000 free: 20 %, above the limit of 10 %.
        home.put("x.bin", std::string(200, 'x'), std::time(nullptr) - 3600);
        EXPECT_TRUE(app_passes(home.path, {}, [&] {
            become_the_user(home.path, home.store());
            set_qu_free_space(1 << 20, 1000);
            stored_anew_under_the_question(home.stored("x.bin"));
            pel::pel_main()->switch_component("Quarantine");
            EXPECT_TRUE(journaled(pel::notify::errors, "Pelmora",
                                  "cannot remove " + home.original("x.bin") +
                                      " - another file was put in its place meanwhile"));
            EXPECT_EQ(std::vector<std::string>{"x.bin"}, quarantine_listed());
        }));
        EXPECT_EQ(stored_since, read_file(home.stored("x.bin")));
    }
}
