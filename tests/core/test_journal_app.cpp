// The journal window inside the running program: records kept from an
// earlier run and records of this run are listed, the pop-up's button opens
// the window, an information record does not pop up by the packaged
// settings, and Export writes where the user says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_child.h"
#include "base/chooser_user.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "pel_program.h"
#include "journal/journal.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

struct journal_home_t : pel_test::temp_home_t {
    journal_home_t() { write_warlin_conf(path + "/none.main", path + "/none.task", path + "/none.pid"); }
};

GtkWidget* journal_widget(const char* name) {
    return pel::pel_main()->component("Journal")->xml_form()->xml()->get(name);
}

std::vector<std::string> listed_messages() {
    return kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(journal_widget("common_log"))), 2);
}

bool listed(const std::string& text) {
    for (const std::string& m : listed_messages())
        if (m == text)
            return true;
    return false;
}

} // namespace

TEST(JournalApp, RecordsAreListedAcrossRunsAndTheButtonOpensTheWindow) {
    journal_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        // The first start's record of the missing monitor pops up.
        EXPECT_TRUE(run_until([] {
            return listed(
                "Main process for Kavex WarlinGuard file monitor is not running.\n"
                "Please execute service kavex-warlin");
        }));
        EXPECT_TRUE(visible(journal_widget("notify_window")));
        gtk_widget_hide(journal_widget("notify_window"));
        pel::journal()->mess(pel::notify::info, "Scanner", "kept from the first run");
        EXPECT_TRUE(run_until([] { return listed("kept from the first run"); }));
        // The packaged sounds page shows no pop-up for information.
        EXPECT_FALSE(visible(journal_widget("notify_window")));
        pel::journal()->store();
    }));

    EXPECT_TRUE(app_passes(home.path, {}, [] {
        EXPECT_TRUE(listed("kept from the first run"));
        GtkWidget* window = GTK_WIDGET(pel::pel_main()->component("Journal")->get_window());
        EXPECT_FALSE(visible(window));
        gtk_button_clicked(GTK_BUTTON(journal_widget("show_journal_button")));
        EXPECT_TRUE(visible(window));
    }));
}

// Export as a person does it: the chooser opens at home, a file name is
// typed key by key, Save.
TEST(JournalApp, ExportOpensAtHomeAndWritesUnderTheTypedName) {
    journal_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::journal()->mess(pel::notify::info, "Scanner", "to be exported");
        ASSERT_TRUE(run_until([] { return listed("to be exported"); }));
        chooser_user_t user;
        std::string opened_at;
        user.answer = [&](GtkDialog* dialog) {
            opened_at = shown_folder(GTK_FILE_CHOOSER(dialog));
            type_location(dialog, "exported.txt");
            click_accept(dialog, GTK_RESPONSE_ACCEPT);
        };
        user.expect_dialog();
        gtk_button_clicked(GTK_BUTTON(journal_widget("export_button")));
        EXPECT_EQ("Save file", user.title);
        EXPECT_EQ(home.path, opened_at);
    }));
    EXPECT_NE(std::string::npos, pel_test::read_file(home.path + "/exported.txt").find("to be exported"));
}
