// Root's question can always be read whole, in the running program as an
// ordinary user whose Delete of another user's file goes through root: on a
// 1024x768 screen of its own whose desktop keeps a panel above and below,
// the su dialog with a path of 3 000 characters, or with a name holding a
// character Unicode reads as a quote, a slash, a full stop or a dash, or
// with a name that reads as another, stays within the work area with its
// choice and buttons, and its whole text can be scrolled to and selected,
// each look-alike shown by its code. Return answers only through a button
// that has the focus; no tooltip of the program's stays over the question;
// after "Keep this choice of password (su or sudo) until the program ends"
// every later root action still shows its text, through every kind of root
// front end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "base/su_stand_ins.h"
#include "found_as_the_person.h"
#include "conf/pel_conf.h"
#include "key_press.h"
#include "private_display.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanner_page.h"
#include "tree_rows.h"
#include "work_area.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;

constexpr uid_t second_user = 65533;
const std::string question = "This action needs administrator rights. Which password will you enter?";

using kavex_test::set_work_area;
using kavex_test::work_area;

::testing::AssertionResult within_work_area(const char* name) {
    return kavex_test::within_work_area(widget(name), name);
}

// Folders of the second user's, one in the other, that the person may not
// change, and that user's threats in the last: the person's Delete of one
// goes through root.
struct others_file_t {
    explicit others_file_t(const std::string& folder_names = "others") : home({}) {
        std::string folder = home.top.path();
        for (std::string::size_type at = 0; at <= folder_names.size();) {
            const std::string::size_type slash = std::min(folder_names.find('/', at), folder_names.size());
            folder += "/" + folder_names.substr(at, slash - at);
            kavex_test::actions_fixture_t::make_dir(folder, second_user, 0755);
            at = slash + 1;
        }
        dir = folder;
    }
    std::string file(const std::string& name) const {
        const std::string path = dir + "/" + name;
        kavex_test::actions_fixture_t::make_file(path, "head KAVEX-TEST-INFECTED tail\n", second_user, 0644);
        return path;
    }

    user_engine_home_t home;
    std::string dir;
};

// The file's Delete on the scan page's list, and root's question up for it.
bool delete_asked(const std::string& path) {
    if (!select_only(path))
        return false;
    gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_delete")));
    return run_until([] { return visible(widget("su_dialog")) && gtk_widget_get_mapped(widget("su_dialog")); });
}

std::string shown_question() { return gtk_label_get_text(GTK_LABEL(widget("su_question_label"))); }

struct name_row_t {
    const char* name;
    // The folders under the test's own (a slash between each), and the
    // file's name.
    std::string folders;
    std::string file;
    // What the question shows of the folders and the file's name.
    std::string shown;
};
void PrintTo(const name_row_t& row, std::ostream* out) { *out << row.name; }

// Names of 250 characters each, to make a path of 3 000.
std::string long_folders() {
    std::string folders = "others";
    for (char c = 'a'; c < 'a' + 11; ++c)
        folders += "/" + std::string(249, c) + "_";
    return folders;
}
const std::string long_file = std::string(200, 'z') + ".bin";

class WholeQuestion : public ::testing::TestWithParam<name_row_t> {};

TEST_P(WholeQuestion, StaysWithinTheWorkAreaAndShowsEveryNameByWhatItIs) {
    const name_row_t& row = GetParam();
    private_display_t display("1024x768x24");
    others_file_t site(row.folders);
    const std::string path = site.file(row.file);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();

    EXPECT_TRUE(app_passes(site.home.path, {}, [&] {
        set_work_area();
        found_as_the_person(site.home, {path});
        ASSERT_TRUE(delete_asked(path));
        ASSERT_TRUE(kavex_test::run_until_idle());

        // The text whole, the name shown by what it is.
        const std::string shown = shown_question();
        const std::string said = "The command run as root will remove \"" + site.home.top.path() + "/" + row.shown +
                                 "\", owned by user 65533 and group 65533.";
        EXPECT_EQ(question + "\n\n" + said, shown);

        // The dialog, its choice and its buttons within the work area.
        for (const char* name : {"su_dialog", "su_radiobutton", "sudo_radiobutton", "su_save_checkbutton",
                                 "su_ok_button", "su_cancel_button"})
            EXPECT_TRUE(within_work_area(name));

        // Every line of the text can be scrolled to and selected.
        GtkWidget* label = widget("su_question_label");
        EXPECT_TRUE(gtk_label_get_selectable(GTK_LABEL(label)));
        GtkRequisition wanted;
        gtk_widget_size_request(label, &wanted);
        GtkAllocation given;
        gtk_widget_get_allocation(label, &given);
        EXPECT_GE(given.height, wanted.height) << "lines of the text are cut off";
        GtkAdjustment* down =
            gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget("su_question_scrolledwindow")));
        EXPECT_GE(gtk_adjustment_get_upper(down), given.height);
        gtk_adjustment_set_value(down, gtk_adjustment_get_upper(down) - gtk_adjustment_get_page_size(down));
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_upper(down),
                         gtk_adjustment_get_value(down) + gtk_adjustment_get_page_size(down));
        gtk_label_select_region(GTK_LABEL(label), 0, -1);
        gint start = 0, end = 0;
        EXPECT_TRUE(gtk_label_get_selection_bounds(GTK_LABEL(label), &start, &end));
        EXPECT_EQ(g_utf8_strlen(shown.c_str(), -1), end - start);

        gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button")));
        EXPECT_TRUE(front_ends.calls().empty());
    }));
}

name_row_t look_alike(const char* name, const std::string& character, const std::string& code) {
    return name_row_t{name, "others", "report" + character + "safe.bin", "others/report" + code + "safe.bin"};
}

// Names of several kinds, one a folder, so that each shows by what it is:
// characters drawn as a quote, an apostrophe, a full stop or a dash in a
// Latin name, a name all of Cyrillic letters that reads as a Latin one, and
// Cyrillic and Japanese words that read as no other name, shown as they
// are. Unicode's charts draw each so; the list is this test's own.
name_row_t names_of_each_kind() {
    const struct {
        std::string name;
        std::string shown;
    } parts[] = {
        {"a\u02f5b", "a\\u02f5b"},
        {"a\u02f6b", "a\\u02f6b"},
        {"a\ua78bb", "a\\ua78bb"},
        {"a\u3002b", "a\\u3002b"},
        {"a\u00b7b", "a\\u00b7b"},
        {"a\u2500b", "a\\u2500b"},
        {"a\u23afb", "a\\u23afb"},
        {"a\u4e00b", "a\\u4e00b"},
        {"\u0440\u0430\u0443\u0440\u0430\u04cf", "\\u0440\\u0430\\u0443\\u0440\\u0430\\u04cf"},
        {"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b",
         "\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b"},
        {"\u5831\u544a\u66f8", "\u5831\u544a\u66f8"},
    };
    name_row_t row{"NamesOfEachKind", "others", "", "others"};
    for (const auto& part : parts) {
        row.folders += "/" + part.name;
        row.shown += "/" + part.shown;
    }
    row.file = "\u0440\u0430\u0443\u0440\u0430\u04cf";
    row.shown += "/\\u0440\\u0430\\u0443\\u0440\\u0430\\u04cf";
    return row;
}

INSTANTIATE_TEST_SUITE_P(
    Names, WholeQuestion,
    ::testing::Values(
        name_row_t{"APathOfThreeThousandCharacters", long_folders(), long_file, long_folders() + "/" + long_file},
        look_alike("ModifierLetterDoublePrime", "\u02ba", "\\u02ba"),
        look_alike("ModifierLetterDoubleApostrophe", "\u02ee", "\\u02ee"),
        look_alike("DoubleAcuteAccent", "\u02dd", "\\u02dd"), look_alike("HebrewGershayim", "\u05f4", "\\u05f4"),
        look_alike("DittoMark", "\u3003", "\\u3003"), look_alike("KangxiRadicalSlash", "\u2f03", "\\u2f03"),
        look_alike("KatakanaLetterNo", "\u30ce", "\\u30ce"), look_alike("CjkIdeograph4E3F", "\u4e3f", "\\u4e3f"),
        look_alike("VerticalKanaRepeatMarkUpperHalf", "\u3033", "\\u3033"),
        look_alike("CjkStrokeSp", "\u31d3", "\\u31d3"), look_alike("PhilippineSinglePunctuation", "\u1735", "\\u1735"),
        look_alike("CaretInsertionPoint", "\u2041", "\\u2041"),
        look_alike("GreekInstrumentalNotationSymbol47", "\U0001d23a", "\\U0001d23a"),
        look_alike("OneDotLeader", "\u2024", "\\u2024"), names_of_each_kind()),
    [](const ::testing::TestParamInfo<name_row_t>& info) { return std::string(info.param.name); });

struct return_row_t {
    const char* name;
    // The widget the person moves to before Return; none for where the
    // focus is as the question comes up.
    const char* focus;
    // Then the button they move to, and Return again: the answer.
    const char* button;
    // How root was asked for: "su", "sudo", or "" for not at all.
    std::string asked;
};
void PrintTo(const return_row_t& row, std::ostream* out) { *out << row.name; }

class ReturnInTheQuestion : public ::testing::TestWithParam<return_row_t> {};

// Return answers only as the widget with the focus says: on the choice it
// chooses, on the text it does nothing, on a button it is that button.
TEST_P(ReturnInTheQuestion, AnswersOnlyThroughTheButtonWithTheFocus) {
    const return_row_t& row = GetParam();
    others_file_t site;
    const std::string path = site.file("threat.bin");
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();

    EXPECT_TRUE(app_passes(site.home.path, {}, [&] {
        found_as_the_person(site.home, {path});
        ASSERT_TRUE(delete_asked(path));
        GtkWidget* dialog = widget("su_dialog");
        kavex_test::give_keyboard_to(dialog);
        if (row.focus)
            gtk_widget_grab_focus(widget(row.focus));
        kavex_test::press_key_in(dialog, GDK_Return);
        ASSERT_TRUE(kavex_test::run_until_idle());
        EXPECT_TRUE(visible(dialog)) << "Return answered the question";
        EXPECT_TRUE(front_ends.calls().empty());

        gtk_widget_grab_focus(widget(row.button));
        kavex_test::press_key_in(dialog, GDK_Return);
        ASSERT_TRUE(run_until([&] { return !visible(dialog); }));
        if (row.asked.empty()) {
            ASSERT_TRUE(kavex_test::run_until_idle());
            EXPECT_TRUE(front_ends.calls().empty());
            return;
        }
        ASSERT_TRUE(run_until([&] { return !front_ends.calls().empty(); }));
        // The terminal runs su, or sudo, as the answer said.
        const std::vector<std::string> args = front_ends.calls().front().args;
        const std::string title = row.asked == "su" ? "Kavex for Linux: Enter administrator password"
                                                    : "Kavex for Linux: Enter sudo password";
        EXPECT_NE(args.end(), std::find(args.begin(), args.end(), title));
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Focus, ReturnInTheQuestion,
    ::testing::Values(return_row_t{"AsTheQuestionComesUp", nullptr, "su_cancel_button", ""},
                      return_row_t{"OnTheText", "su_question_label", "su_ok_button", "su"},
                      return_row_t{"OnTheOtherChoice", "sudo_radiobutton", "su_ok_button", "sudo"}),
    [](const ::testing::TestParamInfo<return_row_t>& info) { return std::string(info.param.name); });

// Whether a tooltip is on the screen: GTK shows each in a window of that
// kind.
bool tooltip_up() {
    bool up = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        up = up || (gtk_window_get_type_hint(GTK_WINDOW(w->data)) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
                    gtk_widget_get_mapped(GTK_WIDGET(w->data)));
    g_list_free(windows);
    return up;
}

// The pointer rests on a long path's row of the scan page's list, whose
// tooltip shows the whole path, over the middle of the screen; then the
// row's Delete asks root's question there, the pointer still over the
// list: the tooltip goes, and none comes while the question is up. On a
// display of its own: the test moves the pointer.
TEST(RootQuestionAndTooltips, NoTooltipOfTheListStaysOverTheQuestion) {
    private_display_t display("1024x768x24");
    others_file_t site(long_folders());
    const std::string path = site.file(long_file);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();

    EXPECT_TRUE(app_passes(site.home.path, {}, [&] {
        found_as_the_person(site.home, {path});
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_panel()->show_modes_panel(false);
        GtkTreeView* view = GTK_TREE_VIEW(pel::pel_main()->component("Scanner Panel")->get_widget("results_treeview"));
        ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }));
        ASSERT_TRUE(kavex_test::run_until_idle());
        GtkTreePath* first = gtk_tree_path_new_first();
        GdkRectangle cell;
        gtk_tree_view_get_cell_area(view, first, gtk_tree_view_get_column(view, 0), &cell);
        gtk_tree_path_free(first);
        gint x = 0, y = 0;
        gdk_window_get_origin(gtk_tree_view_get_bin_window(view), &x, &y);
        GdkDisplay* screen_display = gdk_display_get_default();
        // At the start of the path's cell, left of where the question comes
        // up: the pointer stays over the list.
        gdk_display_warp_pointer(screen_display, gdk_display_get_default_screen(screen_display), x + cell.x + 8,
                                 y + cell.y + cell.height / 2);
        ASSERT_TRUE(run_until(tooltip_up)) << "the list showed no tooltip";

        ASSERT_TRUE(delete_asked(path));
        ASSERT_TRUE(kavex_test::run_until_idle());
        EXPECT_FALSE(tooltip_up());
        // Asked again where the pointer is, GTK shows none.
        gtk_tooltip_trigger_tooltip_query(screen_display);
        ASSERT_TRUE(kavex_test::run_until_idle());
        EXPECT_FALSE(tooltip_up());
        gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button")));
    }));
}

} // namespace
