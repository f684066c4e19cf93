// The Quarantine page in the running program, as start-up builds it, driven
// through its widgets; each test in a child process of its own (see
// app_child.h). Entries are laid into the home's quarantine before the
// start, as this program or the monitor would have left them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/chooser_user.h"
#include "base/component.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "desktop/pel_pictures.h"
#include "journaled.h"
#include "key_press.h"
#include "list_columns.h"
#include "pel_program.h"
#include "journal/journal.h"
#include "windows/qu_free_space.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using pel_test::exit_code;
using pel_test::exists;
using pel_test::read_file;

// A day in seconds; entries are dated back by whole days from the clock at set-up, so with a
// timeout of 3 an entry at now - 10 * day is past it and one at now - day is not.
const time_t day = 24 * 60 * 60;

// One entry of the quarantine as its information file describes it.
struct entry_t {
    std::string name;
    std::string original;
    time_t time;
    std::string state;
    std::string content;
    std::string process;
};

// A home with the given settings of the page and entries in its quarantine.
template <class Home>
struct quarantine_home_t : Home {
    // Writes the page's two settings into the program's configuration file and makes the
    // quarantine folder with mode 0700; a folder already there is left as it is, because the
    // result of mkdir is not checked.
    quarantine_home_t(int timeout, int size_percent) {
        std::ofstream(this->kavex_dir() + "/kavex-pel.conf")
            << "#version: 2\nQuarantineTimeout = " << timeout << "\nQuarantineSize = " << size_percent << "\n";
        ::mkdir(store().c_str(), 0700);
    }
    std::string store() const { return this->kavex_dir() + "/quarantine"; }
    // A path under the home's own root, so originals and restore targets stay inside the
    // throw-away home.
    std::string p(const std::string& rel) const { return this->path + "/" + rel; }

    // The report ends in a backslash and an n, not a line feed: the information file is written
    // one key per line, and a real line feed would end the report field early.
    void put(const entry_t& e) const { put(e, e.original + " infected with EICAR-Test-File\\n"); }
    // With the scan report as the information file holds it (line feeds
    // escaped).
    void put(const entry_t& e, const std::string& report) const {
        // Each entry is two files side by side, the stored content and its information file under
        // the same name plus "__file_info"; the uid and gid are the test's own, and p_uid and
        // p_gid are 0.
        const std::string stored = store() + "/" + e.name;
        std::ofstream(stored) << e.content;
        std::ofstream(stored + "__file_info")
            << "time = " << e.time << "\nquarantine_name = " << stored << "\noriginal_name = " << e.original
            << "\nmode = 33188\nuid = " << getuid() << "\ngid = " << getgid()
            << "\nvirus_list = \next_virus_list = \nprocess = " << e.process
            << "\np_uid = 0\np_gid = 0\ntype = \nstate = " << e.state << "\nreport = " << report << "\n";
    }
    // True while either of the two files is left, so a false result means the content and its
    // information file are both gone.
    bool stored(const std::string& name) const {
        return exists(store() + "/" + name) || exists(store() + "/" + name + "__file_info");
    }
};

// Looks the widget up by name in the "Quarantine" component of the running main object; every
// helper below reaches the page through this.
GtkWidget* page(const char* name) { return pel::pel_main()->component("Quarantine")->get_widget(name); }

GtkTreeView* tree() { return GTK_TREE_VIEW(page("quarantine_treeview")); }

// Column 1 of each row, in the model's order, which is the order the assertions compare against.
std::vector<std::string> listed() { return kavex_test::column_texts(gtk_tree_view_get_model(tree()), 1); }

// Selects the rows of these names in the store, and only them.
void select(const std::vector<std::string>& names) {
    // Everything is unselected first, so a name left selected by an earlier step cannot stay
    // chosen; an empty `names` leaves no row selected.
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree());
    gtk_tree_selection_unselect_all(selection);
    GtkTreeModel* model = gtk_tree_view_get_model(tree());
    kavex_test::each_row(model, [&](GtkTreeIter* it) {
        // Rows are matched by their listed name, so two rows with the same name in column 1 would
        // both be selected.
        if (std::find(names.begin(), names.end(), kavex_test::cell_text(model, it, 1)) != names.end())
            gtk_tree_selection_select_iter(selection, it);
    });
}

// The names of the rows selected, in the order of the list.
std::vector<std::string> selected() {
    std::vector<std::string> names;
    GtkTreeModel* model = gtk_tree_view_get_model(tree());
    kavex_test::each_row(model, [&](GtkTreeIter* it) {
        if (gtk_tree_selection_iter_is_selected(gtk_tree_view_get_selection(tree()), it))
            names.push_back(kavex_test::cell_text(model, it, 1));
    });
    return names;
}

// Fires the item's activate signal directly, as if it had been picked, without opening the rows'
// menu.
void activate(const char* item) { gtk_menu_item_activate(GTK_MENU_ITEM(page(item))); }

// Switching to the component is what runs the page's work on being shown: the old backups are
// cleared, entries above the size limit are offered, and the list is filled anew.
void show_page() { pel::pel_main()->switch_component("Quarantine"); }

// Plays the user of the page's questions: answers each message dialog that
// comes up with the next of `answers` (GTK_RESPONSE_YES or _NO) and keeps
// what it asked. A question beyond the answers is answered no and counted.
// `while_open`, when given, runs while each question is open, before its
// answer.
class questions_t {
public:
    // Polls every 20 ms on the default main context, so questions are answered only while that
    // context is being iterated, as it is while the page waits on an open dialog.
    explicit questions_t(std::vector<gint> answers, std::function<void()> while_open = nullptr)
        : answers_(std::move(answers)), while_open_(std::move(while_open)) {
        source_ = g_timeout_add(20, &questions_t::tick, this);
    }
    // Removing the source ensures `tick` never runs with this object gone; copying is deleted
    // because a copy would hold the same source id and remove it twice.
    ~questions_t() { g_source_remove(source_); }
    questions_t(const questions_t&) = delete;
    questions_t& operator=(const questions_t&) = delete;

    // One element per question, in the order asked; a dialog without text or secondary text adds
    // an empty string, so both vectors always have the same length.
    std::vector<std::string> texts, secondaries;

private:
    // Each tick walks every toplevel window and answers every visible message dialog not yet
    // marked, then returns TRUE so the polling goes on until the destructor.
    static gboolean tick(gpointer data) {
        auto* self = static_cast<questions_t*>(data);
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) {
            // The mark lives on the dialog itself: a later dialog may be
            // given the address of one answered and destroyed before it.
            if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data)) ||
                g_object_get_data(G_OBJECT(l->data), "questions-answered"))
                continue;
            g_object_set_data(G_OBJECT(l->data), "questions-answered", GINT_TO_POINTER(1));
            gchar* text = nullptr;
            gchar* secondary = nullptr;
            // Both properties are copied out as newly allocated strings, so they are freed right
            // after being stored.
            g_object_get(l->data, "text", &text, "secondary-text", &secondary, nullptr);
            self->texts.push_back(text ? text : "");
            self->secondaries.push_back(secondary ? secondary : "");
            g_free(text);
            g_free(secondary);
            // The question's index picks its answer; with answers {YES, NO} the first question
            // gets YES, the second NO, and a third index 2 is past the end and gets NO.
            const std::size_t n = self->texts.size() - 1;
            // The callback runs after the question is recorded but before the answer, so it sees
            // the page in the middle of its action, with the dialog still up.
            if (self->while_open_)
                self->while_open_();
            gtk_dialog_response(GTK_DIALOG(l->data), n < self->answers_.size() ? self->answers_[n] : GTK_RESPONSE_NO);
        }
        // Only the list is freed; the windows in it are not owned through it.
        g_list_free(tops);
        return TRUE;
    }

    std::vector<gint> answers_;
    std::function<void()> while_open_;
    guint source_ = 0;
};

// Picks `folder` in the next folder chooser, after noting where it opened.
void choose_folder(chooser_user_t& user, const std::string& folder, std::string& opened_at) {
    // `folder` is captured by copy, but `opened_at` by reference, so the caller's string must
    // outlive the chooser; the folder shown at the moment of preparing is what the page picked as
    // the chooser's starting place.
    user.prepare = [folder, &opened_at](GtkFileChooser* c) {
        opened_at = shown_folder(c);
        gtk_file_chooser_set_current_folder(c, folder.c_str());
    };
    // The user waits until the chooser really reports `folder` as its file name before answering,
    // so the accept does not race the folder change.
    user.ready = [folder](GtkFileChooser* c) { return filename_is(c, folder); };
    user.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
    // Arms `user` for the next file chooser that opens; it must stay alive until that chooser has
    // been answered.
    user.expect_dialog();
}

bool journal_has(pel::notify::notify_type type, const std::string& text) { return journaled(type, "Pelmora", text); }

// What the journal holds of "Pelmora", as type and text.
std::vector<std::string> pelmora_texts() {
    std::vector<std::string> out;
    for (const auto& m : pel::journal()->get_messages())
        if (m.component == "Pelmora")
            out.push_back(std::to_string(m.type) + " " + m.text);
    return out;
}

std::string results_action_of(const std::string& path, GdkPixbuf** icon) {
    // Looks in the Results page, not this one: a restore to the original place is expected to show
    // up there as a result row.
    GtkTreeModel* model =
        gtk_tree_view_get_model(GTK_TREE_VIEW(pel::pel_main()->component("Results")->get_widget("results_treeview")));
    bool found = false;
    std::string text = "<none>";
    kavex_test::each_row(model, [&](GtkTreeIter* it) {
        // Only the first row whose column 1 equals `path` is read; later matches are skipped by
        // the `found` flag.
        if (found || kavex_test::cell_text(model, it, 1) != path)
            return;
        found = true;
        GdkPixbuf* source = nullptr;
        // gtk_tree_model_get gives a referenced pixbuf, so the reference is dropped at once; the
        // pointer handed back is only compared, and the model still holds the row's own reference.
        gtk_tree_model_get(model, it, 0, &source, -1);
        if (source)
            g_object_unref(source);
        *icon = source;
        text = kavex_test::cell_text(model, it, 4);
    });
    return text;
}

} // namespace

TEST(QuarantinePage, StartUpMakesTheQuarantineFolderPrivate) {
    quiet_home_t home;
    const std::string store = home.kavex_dir() + "/quarantine";
    // The folder is made world-readable beforehand, and chmod repeats the mode because mkdir's
    // mode is reduced by the umask.
    ASSERT_EQ(0, ::mkdir(store.c_str(), 0755));
    ASSERT_EQ(0, ::chmod(store.c_str(), 0755));
    // An empty body: only start-up runs, so the mode checked afterwards comes from start-up alone
    // and not from showing the page.
    EXPECT_TRUE(app_passes(home.path, {}, [] {}));
    struct stat st;
    ASSERT_EQ(0, ::stat(store.c_str(), &st));
    // The mask 07777 also keeps the set-id and sticky bits, so any of them left set would fail the
    // check too.
    EXPECT_EQ(0700u, st.st_mode & 07777);
}

TEST(QuarantinePage, ShowingThePageDeletesOldBackupsWithoutAQuestion) {
    quarantine_home_t<quiet_home_t> home(3, 50);
    const time_t now = time(nullptr);
    // With a timeout of 3 days, only old.bin is both a backup ("temp") and past the timeout;
    // kept.bin is just as old but not a backup, and fresh.bin is a backup of one day.
    home.put({"old.bin", home.p("a/old.bin"), now - 10 * day, "temp", "backup", ""});
    home.put({"kept.bin", home.p("a/kept.bin"), now - 10 * day, "", "quarantined", ""});
    home.put({"fresh.bin", home.p("a/fresh.bin"), now - day, "temp", "recent backup", ""});
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        set_qu_free_space(1 << 30, 1 << 30);
        // No answers given: any question would be answered no and recorded, so an empty `texts`
        // proves none was asked.
        questions_t questions({});
        show_page();
        EXPECT_EQ((std::vector<std::string>{"fresh.bin", "kept.bin"}), listed());
        EXPECT_TRUE(questions.texts.empty());
        // The total counts the two entries left after the old backup was deleted.
        EXPECT_STREQ("2", gtk_label_get_text(GTK_LABEL(page("total_label"))));
    }));
    EXPECT_FALSE(home.stored("old.bin"));
    EXPECT_TRUE(home.stored("kept.bin"));
}

TEST(QuarantinePage, AboveTheSizeLimitTheOldestEntriesAreOfferedOneByOne) {
    // Timeout 30, so no backup rule applies; the size limit is 15 percent.
    quarantine_home_t<quiet_home_t> home(30, 15);
    const time_t now = time(nullptr);
    // 100 bytes each on a disk of 1000 free bytes: 30 %.
    home.put({"b.bin", home.p("b/b.bin"), now - 2 * day, "", std::string(100, 'b'), ""});
    home.put({"a.bin", home.p("a/a.bin"), now - 3 * day, "", std::string(100, 'a'), ""});
    home.put({"c.bin", home.p("c/c.bin"), now - day, "", std::string(100, 'c'), ""});
    const std::string a_original = home.p("a/a.bin");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 20, 1000);
        {
            // The inner scope ends these questions before the second visit, so two pollers never
            // answer the same dialog.
            questions_t questions({GTK_RESPONSE_YES, GTK_RESPONSE_NO});
            show_page();
            // Yes to a.bin leaves 20 %, no to b.bin drops it from the loop,
            // and c.bin alone is within the limit.
            ASSERT_EQ(2u, questions.texts.size());
            // The limit's number, 15, is taken from the setting into the question.
            EXPECT_EQ("Quarantine size more than 15 percent of available disk space\nDo you want to delete file?",
                      questions.texts[0]);
            EXPECT_EQ((std::vector<std::string>{"a.bin", "b.bin"}), questions.secondaries);
        }
        EXPECT_TRUE(journal_has(pel::notify::info, a_original + " removed"));
        EXPECT_EQ((std::vector<std::string>{"b.bin", "c.bin"}), listed());
        // 20 % of a limit of 15 %: the bar is full.
        EXPECT_STREQ("Used space: 100 %", gtk_progress_bar_get_text(GTK_PROGRESS_BAR(page("percent_progressbar"))));

        // Declined every time, each entry is offered once and the loop ends.
        pel::pel_main()->conf()->QuarantineSize = 5;
        // Switching away and back makes the page run its work on being shown once more, now with
        // the limit lowered in memory.
        pel::pel_main()->switch_component("Results");
        questions_t questions({});
        // b.bin and c.bin make 200 of 1000 bytes, 20 %, above 5 %; even c.bin alone is 10 %, so
        // both are offered and both declined.
        show_page();
        EXPECT_EQ((std::vector<std::string>{"b.bin", "c.bin"}), questions.secondaries);
        EXPECT_EQ((std::vector<std::string>{"b.bin", "c.bin"}), listed());
    }));
    // Checked after the child ends: the one entry answered yes is gone from disk, not only from
    // the list.
    EXPECT_FALSE(home.stored("a.bin"));
}

// A limit below 0 is no share of the disk: it reads as the packaged 10 %,
// not as 0 %, which would offer every entry for deletion at every visit.
TEST(QuarantinePage, ANegativeSizeLimitOffersNothingForDeletion) {
    // The -5 is written to the file as it stands; the check inside the child shows what the
    // program read.
    quarantine_home_t<quiet_home_t> home(30, -5);
    home.put({"a.bin", home.p("a/a.bin"), time(nullptr) - day, "", std::string(100, 'a'), ""});
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        EXPECT_EQ(10, pel::pel_main()->conf()->QuarantineSize);
        // With this much free space, 100 bytes is a tiny share, so any question asked could only
        // come from a limit read as 0.
        set_qu_free_space(1 << 30, 1 << 30);
        questions_t questions({});
        show_page();
        EXPECT_TRUE(questions.texts.empty());
        EXPECT_EQ(std::vector<std::string>{"a.bin"}, listed());
    }));
    EXPECT_TRUE(home.stored("a.bin"));
}

TEST(QuarantinePage, WithTheFreeSpaceUnknownNothingIsOfferedAndTheBarStaysEmpty) {
    // A limit of 1 % is chosen so that any share worked out against zero free bytes would be far
    // over it and trigger a question.
    quarantine_home_t<quiet_home_t> home(30, 1);
    home.put({"a.bin", home.p("a/a.bin"), time(nullptr) - day, "", std::string(100, 'a'), ""});
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        // What fs_info gives when statfs fails.
        set_qu_free_space(0, 0);
        questions_t questions({});
        show_page();
        EXPECT_TRUE(questions.texts.empty());
        EXPECT_EQ(std::vector<std::string>{"a.bin"}, listed());
        GtkProgressBar* bar = GTK_PROGRESS_BAR(page("percent_progressbar"));
        EXPECT_STREQ("Used space: 0 %", gtk_progress_bar_get_text(bar));
        // Text and fraction are both checked, so a bar reading 0 % but drawn full would fail.
        EXPECT_DOUBLE_EQ(0.0, gtk_progress_bar_get_fraction(bar));
    }));
}

// At the main window's default size a threat's description with a name of
// 30 characters, the size and the time are shown whole; the original path
// gives way, shortened in the middle.
TEST(QuarantinePage, AtTheDefaultSizeStatusSizeAndTimeAreWholeAndThePathGivesWay) {
    // The view's columns and the store's columns are numbered apart: the view shows status, size
    // and time in its columns 1, 3 and 4, while the store keeps them in 3, 5 and 7.
    enum { view_name, view_status, view_original, view_size, view_time };
    enum { store_status = 3, store_size = 5, store_time = 7 };
    // A limit of 100 % keeps any question about the size out of the way.
    quarantine_home_t<quiet_home_t> home(30, 100);
    // Threats with names of 30 characters.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"eicar.com", "EICAR Test File (NOT a Virus!)"},
        {"invoice-7.pdf.exe", "Trojan-Downloader.Win32.Agent1"},
    };
    for (const auto& f : files) {
        ASSERT_EQ(30u, f.second.size());
        // A long original path is made on purpose, so it is the text that has to be shortened at
        // the default size.
        const std::string original = home.p("Downloads/Installers/2026/december/" + f.first);
        // 1500 bytes each, so the size column shows a value of more than a few digits.
        home.put({f.first, original, time(nullptr), "", std::string(1500, 'x'), ""},
                 original + " infected with " + f.second + "\\n");
    }
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        show_page();
        ASSERT_EQ(files.size(), listed().size());
        GtkTreeView* view = tree();
        // Every later check depends on the view having been laid out at the main window's default
        // size, so this one stops the test if it was not.
        ASSERT_TRUE(laid_out_at_default_size(view));
        GtkTreeModel* model = gtk_tree_view_get_model(view);
        kavex_test::each_row(model, [&](GtkTreeIter* row) {
            EXPECT_TRUE(shows_whole(view, view_status, kavex_test::cell_text(model, row, store_status)));
            EXPECT_TRUE(shows_whole(view, view_size, kavex_test::cell_text(model, row, store_size)));
            EXPECT_TRUE(shows_whole(view, view_time, kavex_test::cell_text(model, row, store_time)));
        });
        // Besides the whole cells, the columns together fit the view's width.
        EXPECT_TRUE(fits_across(view));
        EXPECT_EQ(PANGO_ELLIPSIZE_MIDDLE, text_ellipsizing(view, view_name));
        EXPECT_EQ(PANGO_ELLIPSIZE_MIDDLE, text_ellipsizing(view, view_original));
    }));
}

TEST(QuarantinePage, RestoreGivesTheFileBackRecordsItAndExcludesItAtTheMonitor) {
    // Uses a home whose monitor can receive the program's messages, so what it was sent can be
    // read afterwards.
    quarantine_home_t<monitored_home_t> home(30, 50);
    ASSERT_TRUE(home.monitor.ready);
    const std::string original = home.p("srv/t/x.bin");
    // The original's folder exists, so the restore goes back to the old place with no chooser.
    ASSERT_EQ(0, ::mkdir(home.p("srv").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(home.p("srv/t").c_str(), 0755));
    home.put({"x.bin", original, time(nullptr) - day, "", "virus", ""});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        show_page();
        select({"x.bin"});
        // Selecting a row is what makes the action button usable.
        EXPECT_TRUE(gtk_widget_get_sensitive(page("action_button")));
        activate("restore_menuitem");
        EXPECT_TRUE(journal_has(pel::notify::info, "x.bin restored to " + original));
        EXPECT_TRUE(listed().empty());
        GdkPixbuf* source = nullptr;
        // A restore to the original place adds a row to the Results page with the action
        // "restored".
        EXPECT_EQ("restored", results_action_of(original, &source));
        // This program's own entry: the scanner's icon, not the monitor's.
        EXPECT_EQ(pel_pictures::scanner_icon(), source);
    }));
    EXPECT_EQ("virus", read_file(original));
    EXPECT_FALSE(home.stored("x.bin"));
    const std::vector<std::string> received = home.received();
    // The monitor is told to exclude the restored path, so the file put back is not caught again
    // at once.
    EXPECT_NE(received.end(), std::find(received.begin(), received.end(), "task exclude path=" + original));
}

// The Menu key and Shift+F10 open the rows' menu as a click does, on the
// selected rows only.
TEST(QuarantinePage, TheRowsMenuOpensFromTheKeyboard) {
    quarantine_home_t<quiet_home_t> home(30, 50);
    home.put({"x.bin", home.p("x.bin"), time(nullptr) - day, "", "virus", ""});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        // The main window is shown so the list can be mapped and take key presses.
        pel::pel_main()->show();
        show_page();
        GtkWidget* list = GTK_WIDGET(tree());
        GtkWidget* window = gtk_widget_get_toplevel(list);
        GtkWidget* menu = page("popup_menu");
        // Keys are sent only once the list is on screen and filled.
        ASSERT_TRUE(run_until([&] { return GTK_WIDGET_MAPPED(list) && !listed().empty(); }));
        kavex_test::give_keyboard_to(window);
        gtk_widget_grab_focus(list);
        // Both keys are tried in turn; the mask is cast to int so the two pairs are of one type.
        for (const auto& key : {std::make_pair(GDK_Menu, 0), std::make_pair(GDK_F10, int(GDK_SHIFT_MASK))}) {
            // With no row selected the key must open no menu.
            select({});
            kavex_test::press_key_in(window, key.first, key.second);
            EXPECT_FALSE(gtk_widget_get_visible(menu)) << "a menu for no row";
            select({"x.bin"});
            kavex_test::press_key_in(window, key.first, key.second);
            ASSERT_TRUE(run_until([&] { return GTK_WIDGET_MAPPED(menu); }));
            // The menu opens with its first item, Restore, active, as a menu opened from the
            // keyboard is expected to.
            EXPECT_EQ(page("restore_menuitem"), GTK_MENU_SHELL(menu)->active_menu_item);
            // Escape closes the menu before the next key is tried, so the visibility check of the
            // next round starts from a closed menu.
            kavex_test::press_key_in(window, GDK_Escape);
            EXPECT_TRUE(run_until([&] { return !gtk_widget_get_visible(menu); }));
        }
    }));
}

TEST(QuarantinePage, RestoringThreeEntriesWritesThreeLinesAndOneSummary) {
    quarantine_home_t<quiet_home_t> home(30, 50);
    ASSERT_EQ(0, ::mkdir(home.p("t").c_str(), 0755));
    for (const char* name : {"a", "b", "c"})
        home.put({name, home.p(std::string("t/") + name), time(nullptr) - day, "", name, "kavex-warlin"});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        show_page();
        select({"a", "b", "c"});
        // The button, not a menu item: with nothing chosen in its menu it restores.
        gtk_button_clicked(GTK_BUTTON(page("action_button")));
        ASSERT_TRUE(journal_has(pel::notify::info, "restored 3 files: a, b, c"));
        // The journal holds exactly one line per file and then one summary, in this order, and
        // nothing else from "Pelmora".
        EXPECT_EQ((std::vector<std::string>{"7 a restored to " + home.p("t/a"), "7 b restored to " + home.p("t/b"),
                                            "7 c restored to " + home.p("t/c"), "7 restored 3 files: a, b, c"}),
                  pelmora_texts());
        GdkPixbuf* source = nullptr;
        EXPECT_EQ("restored", results_action_of(home.p("t/a"), &source));
        // An entry left by the monitor's process gets the monitor's icon in Results.
        EXPECT_EQ(pel_pictures::warlin_icon(), source);
    }));
    EXPECT_EQ("b", read_file(home.p("t/b")));
}

// Four entries selected: b's target is taken and its overwrite declined, c
// is gone from the store before its turn (taken away once the page listed
// it, or while Remove's question was open). The summary counts and names
// only the entries done; the others stay listed.
TEST(QuarantinePage, TheSummaryCountsAndNamesOnlyTheEntriesDone) {
    const struct {
        const char* action;
        const char* item;
        // Restore to, into the folder "to".
        bool to_folder;
        // To the one question asked: b's overwrite, or Remove's.
        gint answer;
        // Builds the expected journal from the folder restored into; the lines of a restore to a
        // chosen folder end with a full stop after the path, those of a plain restore do not.
        std::vector<std::string> (*journal)(const std::string& folder);
        // The names expected still listed when the action is over.
        std::vector<std::string> left;
        // c is taken away while the question is open, not before.
        bool gone_while_asked = false;
    } cases[] = {
        {"restore",
         "restore_menuitem",
         false,
         GTK_RESPONSE_NO,
         [](const std::string& t) {
             return std::vector<std::string>{"7 a restored to " + t + "/a",
                                             "6 cannot restore c - is no longer in the Quarantine",
                                             "7 d restored to " + t + "/d", "7 restored 2 files: a, d"};
         },
         {"b"}},
        {"restore to",
         "restore_to_menuitem",
         true,
         GTK_RESPONSE_NO,
         [](const std::string& to) {
             return std::vector<std::string>{"7 a restored to " + to + "/a.",
                                             "6 cannot restore c - is no longer in the Quarantine",
                                             "7 d restored to " + to + "/d.", "7 restored 2 files: a, d"};
         },
         {"b"}},
        {"remove",
         "remove_menuitem",
         false,
         GTK_RESPONSE_YES,
         [](const std::string&) {
             return std::vector<std::string>{"7 a removed", "7 b removed",
                                             "6 cannot remove c - is no longer in the Quarantine", "7 d removed",
                                             "7 removed 3 files: a, b, d"};
         },
         {}},
        {"remove, c taken away while asked",
         "remove_menuitem",
         false,
         GTK_RESPONSE_YES,
         [](const std::string&) {
             return std::vector<std::string>{"7 a removed", "7 b removed",
                                             "6 cannot remove c - is no longer in the Quarantine", "7 d removed",
                                             "7 removed 3 files: a, b, d"};
         },
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        quarantine_home_t<quiet_home_t> home(30, 50);
        ASSERT_EQ(0, ::mkdir(home.p("t").c_str(), 0755));
        ASSERT_EQ(0, ::mkdir(home.p("to").c_str(), 0755));
        for (const char* name : {"a", "b", "c", "d"})
            home.put({name, home.p(std::string("t/") + name), time(nullptr) - day, "", name, ""});
        // Plain restore and remove work against t, restore to against to; the file put at folder/b
        // is what b's restore collides with.
        const std::string folder = home.p(c.to_folder ? "to" : "t");
        // For the remove cases this file is never a target, and the check after the child shows it
        // is left alone as well.
        std::ofstream(folder + "/b") << "the user's";
        const std::string c_stored = home.store() + "/c";
        EXPECT_TRUE(app_passes(home.path, {}, [&] {
            set_qu_free_space(1 << 30, 1 << 30);
            show_page();
            select({"a", "b", "c", "d"});
            // Another program takes c away while the page still lists it.
            const auto take_c = [&c_stored] {
                ::unlink(c_stored.c_str());
                ::unlink((c_stored + "__file_info").c_str());
            };
            if (!c.gone_while_asked)
                take_c();
            // The ternary needs both arms of one type, so `take_c` is wrapped in std::function;
            // only the last case runs it while the question is open.
            questions_t questions({c.answer}, c.gone_while_asked ? std::function<void()>(take_c) : nullptr);
            chooser_user_t user;
            std::string opened_at;
            // Only restore to opens a folder chooser; it is answered with `folder`.
            if (c.to_folder)
                choose_folder(user, folder, opened_at);
            activate(c.item);
            // In every case exactly one question is asked: b's overwrite for the restores,
            // Remove's confirmation for the removes; c's absence and a's and d's moves ask
            // nothing.
            EXPECT_EQ(1u, questions.texts.size());
            const std::vector<std::string> journal = c.journal(folder);
            // The summary's text without its two-character type prefix: "7 restored 2 files: a, d"
            // gives "restored 2 files: a, d".
            ASSERT_TRUE(journal_has(pel::notify::info, journal.back().substr(2)));
            EXPECT_EQ(journal, pelmora_texts());
            EXPECT_EQ(c.left, listed());
        }));
        // Whatever the case, the user's own file at folder/b still has its content.
        EXPECT_EQ("the user's", read_file(folder + "/b"));
    }
}

TEST(QuarantinePage, AFolderDeletedMeanwhileIsChosenAndTheFileKeepsItsEntryName) {
    quarantine_home_t<quiet_home_t> home(30, 50);
    ASSERT_EQ(0, ::mkdir(home.p("chosen").c_str(), 0755));
    home.put({"x.bin", home.p("here/x.bin"), time(nullptr) - day, "", "first", ""});
    // Two entries whose originals share the base name x.bin; the second one's folder, gone, is
    // never made.
    home.put({"x.bin(1)", home.p("gone/x.bin"), time(nullptr) - day, "", "second", ""});
    const std::string chosen = home.p("chosen");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        show_page();
        select({"x.bin(1)"});
        chooser_user_t user;
        std::string opened_at;
        choose_folder(user, chosen, opened_at);
        // The original folder is missing, so a plain restore has to ask where to put the file.
        activate("restore_menuitem");
        // The nearest folder of the old place that is still there.
        EXPECT_EQ(home.path, opened_at);
        // The file takes the entry's name x.bin(1), not the original's base name.
        EXPECT_TRUE(journal_has(pel::notify::info, "x.bin(1) restored to " + chosen + "/x.bin(1)"));
        // Only the entry restored leaves the list; x.bin stays.
        EXPECT_EQ(std::vector<std::string>{"x.bin"}, listed());
    }));
    EXPECT_EQ("second", read_file(chosen + "/x.bin(1)"));
    // The missing folder is not made again by the restore.
    EXPECT_FALSE(exists(home.p("gone")));
}

TEST(QuarantinePage, AnExistingTargetIsReplacedOnlyWhenTheUserSaysSo) {
    quarantine_home_t<monitored_home_t> home(30, 50);
    ASSERT_TRUE(home.monitor.ready);
    ASSERT_EQ(0, ::mkdir(home.p("t").c_str(), 0755));
    const std::string original = home.p("t/x.bin");
    // The target already holds the user's file before the program starts.
    std::ofstream(original) << "the user's";
    home.put({"x.bin", original, time(nullptr) - day, "", "virus", ""});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        show_page();
        {
            // Scoped so the first poller is gone before the second is made; each answers only its
            // own question.
            questions_t questions({GTK_RESPONSE_NO});
            select({"x.bin"});
            activate("restore_menuitem");
            ASSERT_EQ(1u, questions.texts.size());
            EXPECT_EQ(original + " already exists. Do you want to overwrite it?", questions.texts[0]);
        }
        EXPECT_EQ(std::vector<std::string>{"x.bin"}, listed());
        EXPECT_EQ("the user's", read_file(original));

        questions_t questions({GTK_RESPONSE_YES});
        select({"x.bin"});
        activate("restore_menuitem");
        EXPECT_TRUE(
            journal_has(pel::notify::info, "x.bin restored to " + original + "The existing file is overwritten."));
        EXPECT_TRUE(listed().empty());
    }));
    EXPECT_EQ("virus", read_file(original));
    // Sent before each question, the declined one too.
    const std::vector<std::string> received = home.received();
    // Exactly two exclude messages for the path: one for the declined attempt and one for the
    // accepted.
    EXPECT_EQ(2, std::count(received.begin(), received.end(), "task exclude path=" + original));
}

TEST(QuarantinePage, RestoreToPutsTheFilesIntoTheChosenFolder) {
    quarantine_home_t<quiet_home_t> home(30, 50);
    ASSERT_EQ(0, ::mkdir(home.p("to").c_str(), 0755));
    // The original's folder t is never made.
    home.put({"x.bin", home.p("t/x.bin"), time(nullptr) - day, "", "virus", ""});
    const std::string folder = home.p("to");
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        show_page();
        select({"x.bin"});
        chooser_user_t user;
        std::string opened_at;
        choose_folder(user, folder, opened_at);
        activate("restore_to_menuitem");
        // The chooser opened at the home, the nearest folder of the old place that exists.
        EXPECT_EQ(home.path, opened_at);
        EXPECT_TRUE(journal_has(pel::notify::info, "x.bin restored to " + folder + "/x.bin."));
        EXPECT_TRUE(listed().empty());
        // Only a restore to the original place is a result.
        GdkPixbuf* source = nullptr;
        // A restore into another folder adds no row to the Results page.
        EXPECT_EQ("<none>", results_action_of(folder + "/x.bin", &source));
    }));
    EXPECT_EQ("virus", read_file(folder + "/x.bin"));
}

TEST(QuarantinePage, RemoveAsksFirstAndReportsAnEntryGoneMeanwhile) {
    quarantine_home_t<quiet_home_t> home(30, 50);
    home.put({"a.bin", home.p("t/a.bin"), time(nullptr) - day, "", "a", ""});
    home.put({"b.bin", home.p("t/b.bin"), time(nullptr) - day, "", "b", ""});
    const std::string b_stored = home.store() + "/b.bin";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        show_page();
        // The button does what its menu chose.
        gtk_menu_item_activate(GTK_MENU_ITEM(page("delete_radioitem")));
        EXPECT_STREQ("Remove", gtk_label_get_text(GTK_LABEL(page("action_button_label"))));
        {
            questions_t questions({GTK_RESPONSE_NO});
            select({"a.bin", "b.bin"});
            // Remove asks once for the whole selection, with every name in the secondary text.
            gtk_button_clicked(GTK_BUTTON(page("action_button")));
            ASSERT_EQ(1u, questions.texts.size());
            EXPECT_EQ("Do you really want to delete files?", questions.texts[0]);
            // Each name is followed by a line feed, the last one too.
            EXPECT_EQ("a.bin\nb.bin\n", questions.secondaries[0]);
        }
        EXPECT_EQ((std::vector<std::string>{"a.bin", "b.bin"}), listed());

        questions_t questions({GTK_RESPONSE_YES});
        select({"a.bin", "b.bin"});
        // Another program takes b.bin away while the page still lists it.
        ::unlink(b_stored.c_str());
        ::unlink((b_stored + "__file_info").c_str());
        gtk_button_clicked(GTK_BUTTON(page("action_button")));
        // The entry gone is an error line, while a.bin is still removed, and both rows leave the
        // list.
        EXPECT_TRUE(journal_has(pel::notify::errors, "cannot remove b.bin - is no longer in the Quarantine"));
        EXPECT_EQ(
            (std::vector<std::string>{"7 a.bin removed", "6 cannot remove b.bin - is no longer in the Quarantine"}),
            pelmora_texts());
        EXPECT_TRUE(listed().empty());
    }));
    EXPECT_FALSE(home.stored("a.bin"));
}

TEST(QuarantinePage, AFileOfUnknownOriginIsNeverRestoredOntoItself) {
    quarantine_home_t<quiet_home_t> home(30, 50);
    const std::string stored = home.store() + "/bare.bin";
    // A stored file with no information file: the page knows neither the original place nor the
    // time.
    std::ofstream(stored) << "no information";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        show_page();
        select({"bare.bin"});
        chooser_user_t user;
        std::string opened_at;
        user.prepare = [&](GtkFileChooser* c) {
            opened_at = shown_folder(c);
            // The file chooser is pointed at the stored file itself.
            gtk_file_chooser_set_filename(c, stored.c_str());
        };
        user.ready = [&](GtkFileChooser* c) { return filename_is(c, stored); };
        user.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
        user.expect_dialog();
        activate("restore_menuitem");
        // The title shows a file chooser was used, not a folder chooser.
        EXPECT_EQ("Choose File", user.title);
        // Nothing tells where the file came from: the chooser opens at home.
        EXPECT_EQ(home.path, opened_at);
        EXPECT_TRUE(journal_has(pel::notify::errors, "cannot restore " + stored + " - is the quarantined file itself"));
        // The refused entry stays listed, and the file is left with its content.
        EXPECT_EQ(std::vector<std::string>{"bare.bin"}, listed());
    }));
    EXPECT_EQ("no information", read_file(stored));
}

namespace {

// Declines the next file choosers, one after the other, in one way, and
// keeps their titles.
class choosers_declined_t {
public:
    // The first chooser is expected as soon as the object is made, so it must be made before the
    // action that opens one.
    choosers_declined_t(void (*decline)(GtkDialog*), int count) : decline_(decline), left_(count) { expect(); }

    std::vector<std::string> titles;

private:
    // Each answer records the dialog's title, declines it, and arms the next chooser while any are
    // left; a count of 2 declines a first chooser and then the one that follows it.
    void expect() {
        // Each user stays until the end: the one answering now is still
        // running when the next is made.
        users_.push_back(std::make_unique<chooser_user_t>());
        // `this` is captured, so the object must stay where it is while choosers can still come.
        users_.back()->answer = [this](GtkDialog* d) {
            titles.push_back(gtk_window_get_title(GTK_WINDOW(d)));
            decline_(d);
            if (--left_ > 0)
                expect();
        };
        users_.back()->expect_dialog();
    }

    void (*decline_)(GtkDialog*);
    int left_;
    // Held through pointers, so a chooser_user_t whose answer is running does not move when the
    // vector grows.
    std::vector<std::unique_ptr<chooser_user_t>> users_;
};

} // namespace

// A chooser cancelled, left with Escape or closed is no answer, in every
// chooser of the page: nothing is restored or said, and the entry stays
// chosen.
TEST(QuarantinePage, AChooserGivenNoAnswerRestoresNothingAndSaysNothing) {
    quarantine_home_t<quiet_home_t> home(30, 50);
    ASSERT_EQ(0, ::mkdir(home.p("t").c_str(), 0755));
    home.put({"x.bin", home.p("t/x.bin"), time(nullptr) - day, "", "x", ""});
    home.put({"gone.bin", home.p("gone/gone.bin"), time(nullptr) - day, "", "gone", ""});
    // A bare stored file with no information file, so its restore starts with a file chooser.
    std::ofstream(home.store() + "/bare.bin") << "no information";
    // Sorted, because only the set of listed names is compared, not their order.
    const std::vector<std::string> all = {"bare.bin", "gone.bin", "x.bin"};
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        set_qu_free_space(1 << 30, 1 << 30);
        show_page();
        const struct {
            const char* way;
            void (*decline)(GtkDialog*);
        } ways[] = {
            {"Cancel", [](GtkDialog* d) { click_response(d, GTK_RESPONSE_CANCEL); }},
            {"Escape", press_escape},
            {"window closed", close_window},
        };
        const struct {
            const char* action;
            const char* entry;
            const char* item;
            std::vector<std::string> choosers;
        } actions[] = {
            {"restore to", "x.bin", "restore_to_menuitem", {"Open directory"}},
            {"restore into a folder that is gone", "gone.bin", "restore_menuitem", {"Open directory"}},
            {"restore of a file of unknown origin", "bare.bin", "restore_menuitem", {"Choose File", "Open directory"}},
        };
        for (const auto& a : actions) {
            for (const auto& w : ways) {
                SCOPED_TRACE(std::string(a.action) + ", " + w.way);
                select({a.entry});
                // Made right before the action, so its first chooser is armed for the chooser this
                // activation opens.
                choosers_declined_t declined(w.decline, static_cast<int>(a.choosers.size()));
                activate(a.item);
                EXPECT_EQ(a.choosers, declined.titles);
                std::vector<std::string> shown = listed();
                // Sorted to compare against `all` whatever order the page lists them in.
                std::sort(shown.begin(), shown.end());
                EXPECT_EQ(all, shown);
                // A restore shows the page anew, the entry still chosen.
                EXPECT_EQ(std::vector<std::string>{a.entry}, selected());
                EXPECT_TRUE(gtk_widget_get_sensitive(page("action_button")));
            }
        }
        // The journal keeps its order: once a later line is in, whatever
        // the declined choosers might have said is in too.
        select({"x.bin"});
        activate("restore_menuitem");
        // The only restore that goes through: the original folder t exists, so no chooser is
        // needed.
        ASSERT_TRUE(journal_has(pel::notify::info, "x.bin restored to " + home.p("t/x.bin")));
        // The one line in the journal is this restore's, so none of the nine declined runs wrote
        // anything.
        EXPECT_EQ(std::vector<std::string>{"7 x.bin restored to " + home.p("t/x.bin")}, pelmora_texts());
    }));
    // The entries whose choosers were declined are still in the store afterwards.
    EXPECT_TRUE(home.stored("gone.bin"));
    EXPECT_TRUE(exists(home.store() + "/bare.bin"));
    // Declining never makes the missing folder.
    EXPECT_FALSE(exists(home.p("gone")));
}
