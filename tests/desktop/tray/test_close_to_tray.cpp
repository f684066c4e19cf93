// Closing the main window with ToTrayOnClose on (the default) while the
// tray icon sits in a tray (the tray host of these tests): the window goes
// into the tray, without a question, and comes back from there.
#include <gtest/gtest.h>

#include "core/app_child.h"
#include "core/app_homes.h"
#include "core/main_window_handlers.h"
#include "desktop/pel_tray.h"
#include "core/pel_program.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

TEST(CloseToTray, WithATrayClosingTheWindowHidesItWithoutAQuestion) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        GtkWidget* window = widget("window1");
        ASSERT_TRUE(run_until([&] { return visible(window) && pel::pel_main()->tray()->embedded(); }));
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_widget_destroyed), &window);
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        gtk_main_do_event(event);
        gdk_event_free(event);
        ASSERT_NE(nullptr, window) << "the main window was destroyed";
        EXPECT_FALSE(visible(window));
        pel::pel_main()->tray()->on_activate();
        EXPECT_TRUE(run_until([&] { return visible(window); }));
    }));
}

} // namespace
