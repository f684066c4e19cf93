// The message box of a failed start, inside the program that failed: it
// names the file, the key and the value (or the place in the way) and says
// what to do. And how the failure reaches the image of the program that
// shows it.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app_child.h"
#include "core/failed_start.h"
#include "core/failed_start_box.h"
#include "core/pel_main.h"
#include "failed_start_cases.h"

namespace {

using namespace failed_start_test;

// The message box on the screen, if any.
GtkWidget* shown_box() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* box = nullptr;
    for (GList* w = windows; w && !box; w = w->next)
        if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            box = GTK_WIDGET(w->data);
    g_list_free(windows);
    return box;
}

// Runs start-up in a child to its failure; the child then tells the failure,
// checks the box's texts and closes it with its OK button.
::testing::AssertionResult box_tells(const failing_home_t& home, const case_t& c) {
    return app_test::child_passed(app_test::run_child(home.path, c.args, [&](int& argc, char**& argv) {
        try {
            pel::pel_main()->init(argc, argv);
            ADD_FAILURE() << "start-up did not fail";
        } catch (const std::exception& e) {
            bool closed = false;
            app_test::when([] { return shown_box() != nullptr; },
                           [&] {
                               GtkWidget* box = shown_box();
                               EXPECT_STREQ("Kavex for Linux", gtk_window_get_title(GTK_WINDOW(box)));
                               gchar* primary = nullptr;
                               gchar* secondary = nullptr;
                               g_object_get(box, "text", &primary, "secondary-text", &secondary, nullptr);
                               EXPECT_STREQ("Kavex for Linux could not start", primary);
                               for (const std::string& told : c.told)
                                   EXPECT_NE(std::string::npos, std::string(secondary).find(home.in_home(told)))
                                       << home.in_home(told) << "\nnot in:\n"
                                       << secondary;
                               g_free(primary);
                               g_free(secondary);
                               gtk_button_clicked(
                                   GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK)));
                               closed = true;
                           });
            pel::tell_failed_start(pel::failed_start_t::of(e), &argc, &argv);
            EXPECT_TRUE(closed);
        }
    }));
}

TEST(FailedStart, TheBoxNamesTheFileTheKeyAndTheValueOrThePlaceInTheWay) {
    std::vector<case_t> cases(std::begin(settings_and_socket), std::end(settings_and_socket));
    cases.insert(cases.end(), std::begin(other_failures), std::end(other_failures));
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        failing_home_t home(c);
        EXPECT_TRUE(box_tells(home, c));
    }
}

// Texts of any bytes and length travel whole up to the cap, and leave the
// environment when taken.
TEST(FailedStart, TheFailureTravelsInTheEnvironmentAndLeavesIt) {
    pel::failed_start_t sent;
    sent.kind = pel::failed_start_t::setting;
    sent.where = "/home/u/.kavex/kavex-pel.conf";
    sent.key = "ScannerInfectedFiles";
    sent.value = "\xff\xfe = \"quoted\"\t%s";
    sent.reason = std::string(5000, 'r');
    sent.language = "french";
    sent.put_in_environment();
    ASSERT_TRUE(pel::failed_start_t::in_environment());
    const pel::failed_start_t got = pel::failed_start_t::take_from_environment();
    EXPECT_FALSE(pel::failed_start_t::in_environment());
    EXPECT_EQ(sent.kind, got.kind);
    EXPECT_EQ(sent.where, got.where);
    EXPECT_EQ(sent.key, got.key);
    EXPECT_EQ(sent.value, got.value);
    EXPECT_EQ(std::string(4096, 'r'), got.reason);
    EXPECT_EQ(sent.language, got.language);
    const pel::failed_start_t none = pel::failed_start_t::take_from_environment();
    EXPECT_EQ(pel::failed_start_t::other, none.kind);
    EXPECT_TRUE(none.where.empty());
}

} // namespace
