// The message box of a failed start, inside the program that failed: it
// names the file, the key and the value (or the place in the way) and says
// what to do. And how the failure reaches the image of the program that
// shows it.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app_child.h"
#include "base/env_guard.h"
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
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(home.in_home(arg));
    return app_test::child_passed(app_test::run_child(home.path, args, [&](int& argc, char**& argv) {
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
                               EXPECT_STREQ(c.headline, primary);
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
    cases.insert(cases.end(), std::begin(scan_path_failures), std::end(scan_path_failures));
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        failing_home_t home(c);
        EXPECT_TRUE(box_tells(home, c));
    }
}

// Texts of any bytes and length travel whole up to the cap, in an
// environment made for the image alone: this process's stays as it was, with
// threads of the failed start still reading it. In the image the failure
// leaves the environment once taken.
TEST(FailedStart, TheFailureTravelsInTheImagesEnvironmentAndLeavesIt) {
    pel::failed_start_t sent;
    sent.kind = pel::failed_start_t::missing_scan_path;
    sent.where = "/home/u/gone";
    sent.key = "ScannerInfectedFiles";
    sent.value = "\xff\xfe = \"quoted\"\t%s";
    sent.reason = std::string(5000, 'r');
    sent.language = "french";
    const char* const current[] = {
        "PATH=/usr/bin",    "DISPLAY=:3", "KAVEX_PEL_FAILED_KEY=an earlier failure's", "KAVEX_PEL_FAILED_START=other",
        "NOT_A_DISPLAY=:4", nullptr};
    const std::vector<std::string> image = sent.image_environment(current, ":7");
    EXPECT_FALSE(pel::failed_start_t::in_environment());
    std::multimap<std::string, std::string> entries;
    for (const std::string& entry : image)
        entries.emplace(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
    for (const char* name : {"PATH", "NOT_A_DISPLAY", "DISPLAY", "KAVEX_PEL_FAILED_START", "KAVEX_PEL_FAILED_KEY"})
        EXPECT_EQ(1u, entries.count(name)) << name;
    EXPECT_EQ("/usr/bin", entries.find("PATH")->second);
    EXPECT_EQ(":4", entries.find("NOT_A_DISPLAY")->second);
    EXPECT_EQ(":7", entries.find("DISPLAY")->second);

    env_guard_t env;
    for (const auto& entry : entries)
        if (entry.first.compare(0, 10, "KAVEX_PEL_") == 0)
            env.set(entry.first, entry.second);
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
