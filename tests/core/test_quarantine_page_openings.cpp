// The Quarantine page in the running program lists the Quarantine once each
// time it is opened, whichever way: the side bar's button, the Tools menu
// (also while the page is current), the control panel's tile, and the tray
// menu, which shows the main window on the page (listed anew only where
// something came or went while it was hidden). An entry that arrives while
// the page is shown is listed once too. The kernel counts how often the
// information file of each entry is opened, whatever opens it; one listing
// is what showing the page through the window registry reads, and it reads
// each information file once (the clean-up that comes first works on the
// list it shows).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "base/values.h"
#include "core/pel_main.h"
#include "opens_of.h"
#include "quarantined.h"

namespace {

using namespace app_test;

GtkWidget* page() { return pel::pel_main()->component("Quarantine")->get_main_widget(); }

int rows_listed() {
    GtkTreeView* view = GTK_TREE_VIEW(pel::pel_main()->component("Quarantine")->get_widget("quarantine_treeview"));
    return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr);
}

void click(const char* button) { gtk_button_clicked(GTK_BUTTON(widget(button))); }
void activate(const char* item) { gtk_menu_item_activate(GTK_MENU_ITEM(widget(item))); }

// An entry put into the Quarantine by another program while the program runs.
void arrival() { put_entry(pel::values::quarantine(), "d.exe", "/elsewhere/d.exe"); }

struct opening_t {
    const char* name;
    // Opens the page; `opens` counts from where the opening begins.
    std::function<void(opens_of_t& opens)> open;
    // How many times the opening lists the Quarantine.
    int listings;
};

void PrintTo(const opening_t& o, std::ostream* os) { *os << o.name; }

const opening_t openings[] = {
    {"side_bar", [](opens_of_t&) { click("togglebutton5"); }, 1},
    {"tools_menu", [](opens_of_t&) { activate("quarantine_menuitem"); }, 1},
    {"tools_menu_while_the_page_is_current",
     [](opens_of_t& opens) {
         click("togglebutton5");
         opens.reset();
         activate("quarantine_menuitem");
     },
     1},
    {"control_panel", [](opens_of_t&) { click("button6"); }, 1},
    {"tray_menu_showing_the_window_on_the_page_after_an_arrival",
     [](opens_of_t& opens) {
         click("togglebutton5");
         arrival();
         opens.reset();
         activate("show_hide_menuitem");
         EXPECT_TRUE(run_until([] { return rows_listed() == 4; }));
     },
     1},
    {"tray_menu_showing_the_window_on_the_page_with_nothing_changed",
     [](opens_of_t& opens) {
         click("togglebutton5");
         opens.reset();
         activate("show_hide_menuitem");
     },
     0},
    {"an_arrival_while_the_page_is_shown",
     [](opens_of_t& opens) {
         activate("show_hide_menuitem");
         click("togglebutton5");
         opens.reset();
         arrival();
         EXPECT_TRUE(run_until([] { return rows_listed() == 4; }));
     },
     1},
};

class QuarantinePageOpenings : public ::testing::TestWithParam<opening_t> {};

} // namespace

TEST_P(QuarantinePageOpenings, ListTheQuarantineOnce) {
    const opening_t& row = GetParam();
    quiet_home_t home;
    const std::string store = home.kavex_dir() + "/quarantine";
    ASSERT_EQ(0, ::mkdir(store.c_str(), 0700));
    std::vector<std::string> infos;
    for (const char* name : {"a.exe", "b.exe", "c.exe"})
        infos.push_back(put_entry(store, name, std::string("/elsewhere/") + name));
    // In the tray: the main window is shown only when the test shows it.
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        opens_of_t opens(infos);
        // One listing: the page shown through the registry.
        pel::pel_main()->switch_component("Quarantine");
        ASSERT_EQ(3, rows_listed());
        const int once = opens.counts().begin()->second;
        ASSERT_EQ(1, once) << "a showing of the page reads each information file once";
        pel::pel_main()->switch_on_main();
        opens.reset();

        row.open(opens);
        EXPECT_TRUE(gtk_widget_get_visible(page()));
        EXPECT_TRUE(active("togglebutton5"));
        for (const auto& read : opens.counts())
            EXPECT_EQ(row.listings * once, read.second)
                << read.first << " read " << read.second << " times; a listing reads it " << once << " times";
    }));
}

INSTANTIATE_TEST_SUITE_P(Ways, QuarantinePageOpenings, ::testing::ValuesIn(openings),
                         [](const ::testing::TestParamInfo<opening_t>& info) { return std::string(info.param.name); });
