// Texts from outside in the running program's windows: a server's name as
// long as a host name may be (and far longer), paths of thousands of
// characters, names that are in no character set at all. Every window stays
// within a screen 1024 pixels wide, shortens or wraps such a text, shows it
// whole in a tooltip that fits the screen too, and hands the toolkit no
// name's bytes unconverted: the tests run with G_DEBUG=fatal-warnings, so a
// warning of the toolkit ends the program. Each case in a child process of
// its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "agent/agent.h"
#include "agent/agent_test_support.h"
#include "base/chooser_user.h"
#include "base/cell_text.h"
#include "base/component.h"
#include "base/dialog_answer.h"
#include "base/display_name.h"
#include "base/glade_xml.h"
#include "core/app_child.h"
#include "core/app_homes.h"
#include "core/journaled.h"
#include "core/main_window_handlers.h"
#include "core/pel_program.h"
#include "core/pel_main.h"
#include "journal/journal.h"
#include "private_display.h"
#include "quarantine/info_file_text.h"

namespace {

using namespace app_test;
using kavex_test::shown_in_cell;

const int small_screen = 1024;

// A legal host name of 253 characters: four labels, none over 63.
std::string long_host() {
    std::string host;
    for (char c : {'a', 'b', 'c'})
        host += std::string(62, c) + "1.";
    host += std::string(60, 'd') + "x";
    return host;
}

// A path of `length` bytes (a few over), each name of 12 characters.
std::string long_path(std::size_t length) {
    std::string path;
    while (path.size() < length)
        path += "/folder" + std::to_string(10000 + path.size() % 90000);
    return path + "/file.exe";
}

// Latin-1 bytes and a byte that is no text: neither is UTF-8.
const std::string latin1_name = "/tmp/r\xe9sum\xe9 d'\xe9t\xe9.doc";
const std::string broken_name = "/tmp/photo\xff\xfe-2024.jpg";

// A row of a table: each row is a test of its own, in a process of its
// own, so that the outcome of one row says nothing of the next.
struct row_t {
    const char* name;
    std::string text, more;
};
void PrintTo(const row_t& row, std::ostream* out) { *out << row.name; }
std::string row_name(const ::testing::TestParamInfo<row_t>& info) { return info.param.name; }

GtkWidget* settings(const char* name) { return pel::pel_main()->component("Settings")->xml_form()->xml()->get(name); }
GtkWidget* settings_window() { return GTK_WIDGET(pel::pel_main()->component("Settings")->get_window()); }
GtkWidget* journal_form(const char* name) {
    return pel::pel_main()->component("Journal")->xml_form()->xml()->get(name);
}

// Every resize and redraw the last changes asked for has been done.
void settle() {
    for (int i = 0; i < 3; ++i)
        run_until([] { return !gtk_events_pending(); });
}

// The window's width as laid out on the screen, once it is.
int laid_out_width(GtkWidget* window) {
    EXPECT_TRUE(run_until([window] { return gtk_widget_get_mapped(window); }));
    settle();
    GtkAllocation allocation;
    gtk_widget_get_allocation(window, &allocation);
    return allocation.width;
}

std::string label_text(GtkWidget* label) { return gtk_label_get_text(GTK_LABEL(label)); }

std::string tooltip_of(GtkWidget* widget) {
    gchar* text = gtk_widget_get_tooltip_text(widget);
    const std::string out = text ? text : "";
    g_free(text);
    return out;
}

bool last_row(GtkTreeView* view, GtkTreeIter* row) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    const int n = gtk_tree_model_iter_n_children(model, nullptr);
    return n > 0 && gtk_tree_model_iter_nth_child(model, row, nullptr, n - 1);
}

std::string buffer_text(GtkWidget* view) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    const std::string out = text ? text : "";
    g_free(text);
    return out;
}

// ---- the central-protection page -------------------------------------------------

// A home in central-protection mode whose agent configuration script answers
// `host` and `port`.
struct central_home_t : quiet_home_t {
    central_home_t(const std::string& host, const std::string& port) {
        ::mkdir(script_dir.c_str(), 0700);
        std::ofstream(script_dir + "/ServerHost") << host << "\n";
        std::ofstream(script_dir + "/ServerPort") << port << "\n";
    }
    std::function<void()> before_init() const {
        const std::string dir = script_dir;
        return [dir] {
            setenv("KAVEX_HUBSETUP_SIM_DIR", dir.c_str(), 1);
            write_bases_stamp(0);
        };
    }
    const std::string script_dir = path + "/hubsetup";
};

// Opens the Settings window on its central-protection page once the page
// shows the server's name.
void open_central_page(const std::string& host) {
    ASSERT_TRUE(pel::agent().get_es_mode());
    pel_icon_component_press_5(nullptr, nullptr);
    GtkNotebook* notebook = GTK_NOTEBOOK(settings("settings_notebook"));
    gtk_notebook_set_current_page(notebook, gtk_notebook_page_num(notebook, settings("es_tab_box")));
    ASSERT_TRUE(run_until([&] { return label_text(settings("es_address_label")) == host; }))
        << label_text(settings("es_address_label"));
    ASSERT_TRUE(visible(settings("agent_info")));
}

class SettingsWithServerName : public ::testing::TestWithParam<row_t> {};

TEST_P(SettingsWithServerName, FitsTheScreenWhateverTheServersName) {
    const std::string host = GetParam().text, port = GetParam().more;
    agent_test::agent_site_t site;
    central_home_t home(host, port);
    EXPECT_TRUE(app_passes(
        home.path, {"-e", "--tray", "-a", site.address()},
        [&] {
            open_central_page(host);
            if (::testing::Test::HasFatalFailure())
                return;
            EXPECT_TRUE(run_until([&] { return label_text(settings("es_port_label")) == port; }));
            EXPECT_LE(laid_out_width(settings_window()), small_screen);
            EXPECT_EQ(host, tooltip_of(settings("es_address_label")));
            EXPECT_EQ(port, tooltip_of(settings("es_port_label")));
        },
        home.before_init()));
}

INSTANTIATE_TEST_SUITE_P(OutsideTexts, SettingsWithServerName,
                         ::testing::Values(row_t{"HostNameOf253Characters", long_host(), "8443"},
                                           row_t{"HostOf10000Characters", std::string(10000, 'h'), "8443"},
                                           row_t{"PortOf5000Digits", "central.example", std::string(5000, '9')}),
                         row_name);

// The pointer rests on the server's name: its tooltip comes, holds the
// name whole and fits the screen. On a display of the test's own, as the
// pointer really moves.
TEST(OutsideTexts, TheServersNameIsWholeInATooltipThatFitsTheScreen) {
    private_display_t display;
    const std::string host = long_host();
    agent_test::agent_site_t site;
    central_home_t home(host, "8443");
    EXPECT_TRUE(app_passes(
        home.path, {"-e", "--tray", "-a", site.address()},
        [&] {
            open_central_page(host);
            if (::testing::Test::HasFatalFailure())
                return;
            GtkWidget* label = settings("es_address_label");
            laid_out_width(settings_window());
            gint x = 0, y = 0;
            gdk_window_get_origin(gtk_widget_get_window(label), &x, &y);
            GtkAllocation at;
            gtk_widget_get_allocation(label, &at);
            GdkDisplay* screen = gdk_display_get_default();
            // Moved onto the name, and once more: GTK starts its tooltip's
            // wait on a motion over the widget.
            gdk_display_warp_pointer(screen, gdk_screen_get_default(), x + at.x + 5, y + at.y + at.height / 2);
            gdk_display_warp_pointer(screen, gdk_screen_get_default(), x + at.x + 8, y + at.y + at.height / 2);
            GtkWidget* tip = nullptr;
            EXPECT_TRUE(run_until([&] {
                tip = shown_window([](gpointer w) {
                    return std::string(gtk_widget_get_name(GTK_WIDGET(w))) == "gtk-tooltip" &&
                           gtk_widget_get_mapped(GTK_WIDGET(w));
                });
                return tip != nullptr;
            })) << "no tooltip came";
            if (!tip)
                return;
            EXPECT_LE(laid_out_width(tip), small_screen);
            bool whole = false;
            std::function<void(GtkWidget*)> look = [&](GtkWidget* w) {
                if (GTK_IS_LABEL(w) && gtk_widget_get_visible(w) && label_text(w) == host)
                    whole = true;
                if (GTK_IS_CONTAINER(w))
                    gtk_container_foreach(
                        GTK_CONTAINER(w),
                        [](GtkWidget* child, gpointer f) {
                            (*static_cast<std::function<void(GtkWidget*)>*>(f))(child);
                        },
                        &look);
            };
            look(tip);
            EXPECT_TRUE(whole);
        },
        home.before_init()));
}

// ---- the journal window and its pop-up ---------------------------------------------

class JournalWithName : public ::testing::TestWithParam<row_t> {};

TEST_P(JournalWithName, ShowsAnyNameReadablyAndFitsTheScreen) {
    const std::string name = GetParam().text;
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        const std::string record = "these paths are absent: " + name;
        const std::string shown = pel_utils::display_name(record);
        pel::journal()->mess(pel::notify::errors, "Scanner", record);
        ASSERT_TRUE(journaled(pel::notify::errors, "Scanner", record));
        // The journal keeps the name's own bytes.
        EXPECT_EQ(record, pel::journal()->get_messages().back().text);

        pel::pel_main()->switch_component("Journal");
        GtkTreeView* view = GTK_TREE_VIEW(journal_form("common_log"));
        EXPECT_LE(laid_out_width(GTK_WIDGET(pel::pel_main()->component("Journal")->get_window())), small_screen);
        GtkTreeIter row;
        ASSERT_TRUE(last_row(view, &row));
        EXPECT_EQ(shown, shown_in_cell(view, 2, &row));
        // The message gives way: the time and the component stay in
        // sight, with no scrolling sideways.
        GtkAdjustment* across = gtk_tree_view_get_hadjustment(view);
        EXPECT_LE(gtk_adjustment_get_upper(across), gtk_adjustment_get_page_size(across));

        GtkWidget* popup = journal_form("notify_window");
        ASSERT_TRUE(run_until([&] { return visible(popup); }));
        EXPECT_EQ(shown, buffer_text(journal_form("notify_view")));
        EXPECT_LE(laid_out_width(popup), small_screen);
    }));
}

INSTANTIATE_TEST_SUITE_P(OutsideTexts, JournalWithName,
                         ::testing::Values(row_t{"Latin1Bytes", latin1_name, ""},
                                           row_t{"BytesThatAreNoText", broken_name, ""},
                                           row_t{"PathOf10000Characters", long_path(10000), ""}),
                         row_name);

// ---- the Quarantine page and its questions -------------------------------------------

// A home with one file in its quarantine, stored as `name`, quarantined
// from `original`.
struct quarantine_home_t : quiet_home_t {
    quarantine_home_t(const std::string& original, const std::string& name) : name(name) {
        ::mkdir(kavex_dir().c_str(), 0700);
        std::ofstream(kavex_dir() + "/kavex-pel.conf") << "#version: 2\nQuarantineTimeout = 30\nQuarantineSize = 100\n";
        const std::string store = kavex_dir() + "/quarantine";
        ::mkdir(store.c_str(), 0700);
        const std::string stored = store + "/" + name;
        std::ofstream(stored) << "virus";
        // Written as the program writes it, a name ending in a blank too.
        pel::qu_file_t::qu_file_status_t status;
        status.time = time(nullptr);
        status.quarantine_name = stored;
        status.original_name = original;
        status.mode = 33188;
        status.uid = getuid();
        status.gid = getgid();
        status.process = "kavex-pel";
        status.state = "quarantine";
        status.report = original + " infected with EICAR-Test-File\n";
        std::ofstream(stored + "__file_info") << pel::make_info_file_text(status);
    }
    const std::string name;
};

class QuarantineWithName : public ::testing::TestWithParam<row_t> {};

TEST_P(QuarantineWithName, ShowsAnyNameReadablyAndItsQuestionFitsTheScreen) {
    const std::string original = GetParam().text;
    quarantine_home_t home(original, GetParam().more);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        GtkWidget* page = pel::pel_main()->component("Quarantine")->get_widget("quarantine_treeview");
        GtkTreeView* view = GTK_TREE_VIEW(page);
        pel::pel_main()->switch_component("Quarantine");
        ASSERT_TRUE(
            run_until([&] { return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr) == 1; }));
        EXPECT_LE(laid_out_width(widget("window1")), small_screen);
        GtkTreeIter row;
        ASSERT_TRUE(last_row(view, &row));
        EXPECT_EQ(pel_utils::display_path(home.name), shown_in_cell(view, 0, &row));
        EXPECT_EQ(pel_utils::display_path(original), shown_in_cell(view, 2, &row));

        // Remove asks about the file by its name: the box fits the
        // screen. No: the entry stays.
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &row);
        int box_width = 0;
        std::string asked;
        dialog_answer_t answer(
            [&](GtkDialog* box) {
                settle();
                GtkAllocation at;
                gtk_widget_get_allocation(GTK_WIDGET(box), &at);
                box_width = at.width;
                gchar* more = nullptr;
                g_object_get(box, "secondary-text", &more, nullptr);
                asked = more ? more : "";
                g_free(more);
                gtk_dialog_response(box, GTK_RESPONSE_NO);
            },
            is_message_dialog);
        gtk_menu_item_activate(GTK_MENU_ITEM(pel::pel_main()->component("Quarantine")->get_widget("remove_menuitem")));
        ASSERT_TRUE(answer.answered());
        EXPECT_GT(box_width, 0);
        EXPECT_LE(box_width, small_screen);
        EXPECT_EQ(pel_utils::display_path(home.name) + "\n", asked);
        EXPECT_EQ(1, gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr));
    }));
}

INSTANTIATE_TEST_SUITE_P(
    OutsideTexts, QuarantineWithName,
    // The name in the store is the last part of the original one's.
    ::testing::Values(row_t{"Latin1Bytes", latin1_name, "r\xe9sum\xe9 d'\xe9t\xe9.doc"},
                      row_t{"PathOf4000CharactersAndAByteThatIsNoText", long_path(4000) + "\xff.exe", "file\xff.exe"},
                      // With the suffix of its information file, as long
                      // as a name can be.
                      row_t{"NameOf240CharactersWithoutASpace", "/tmp/" + std::string(240, 'n'), std::string(240, 'n')},
                      // Not to be taken for "doc.pdf".
                      row_t{"NameEndingInABlank", "/tmp/doc.pdf ", "doc.pdf "}),
    row_name);

// A file of unknown origin named in other bytes: Restore asks where to put
// it, offering its name as it reads. Declined, nothing is restored.
TEST(OutsideTexts, AFileOfUnknownOriginNamedInOtherBytesIsOfferedByItsReadableName) {
    quiet_home_t home;
    ::mkdir(home.kavex_dir().c_str(), 0700);
    const std::string store = home.kavex_dir() + "/quarantine";
    ::mkdir(store.c_str(), 0700);
    const std::string name = "bare\xe9.bin";
    std::ofstream(store + "/" + name) << "no information";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        GtkTreeView* view = GTK_TREE_VIEW(pel::pel_main()->component("Quarantine")->get_widget("quarantine_treeview"));
        pel::pel_main()->switch_component("Quarantine");
        ASSERT_TRUE(
            run_until([&] { return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr) == 1; }));
        GtkTreeIter row;
        ASSERT_TRUE(last_row(view, &row));
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &row);
        // The name's chooser, then the folder's (the name gave none).
        std::vector<std::string> titles;
        std::vector<std::unique_ptr<chooser_user_t>> users;
        std::function<void()> expect = [&] {
            users.push_back(std::make_unique<chooser_user_t>());
            users.back()->answer = [&](GtkDialog* d) {
                titles.push_back(gtk_window_get_title(GTK_WINDOW(d)));
                gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
                if (titles.size() < 2)
                    expect();
            };
            users.back()->expect_dialog();
        };
        expect();
        gtk_menu_item_activate(GTK_MENU_ITEM(pel::pel_main()->component("Quarantine")->get_widget("restore_menuitem")));
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ("Choose File", titles.front());
    }));
    EXPECT_EQ("no information", pel_test::read_file(store + "/" + name));
}

} // namespace
