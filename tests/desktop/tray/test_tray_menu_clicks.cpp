// The tray icon of the running program in a real tray host: its picture and
// tooltip follow the tray status and the updater, and clicks on it open the
// menu or toggle the main window. Each test runs the program in a child of
// its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "tests/core/app_homes.h"
#include "base/pel_system.h"
#include "base/values.h"
#include "desktop/pel_pictures.h"
#include "core/pel_update.h"
#include "kavex_test_paths.h"
#include "tests/core/app_child.h"
#include "tests/core/pel_program.h"
#include "tests/core/warlin_stand_in.h"
#include "tests/private_display.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

void fresh_bases() { write_bases_stamp(0); }

// The program's icon, once the tray host has docked it.
GtkWidget* docked_icon() {
    GtkWidget* found = nullptr;
    const bool docked = run_until([&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
            if (GTK_IS_PLUG(l->data) && gtk_window_get_title(GTK_WINDOW(l->data)) &&
                std::string("Kavex for Linux") == gtk_window_get_title(GTK_WINDOW(l->data)))
                found = GTK_WIDGET(l->data);
        g_list_free(all);
        if (!found || !gtk_plug_get_embedded(GTK_PLUG(found)) || !gtk_widget_get_mapped(found))
            return false;
        GtkAllocation a;
        gtk_widget_get_allocation(found, &a);
        return a.width > 1 && a.height > 1;
    });
    return docked ? found : nullptr;
}

std::string tooltip(GtkWidget* icon) {
    gchar* text = gtk_widget_get_tooltip_text(icon);
    const std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Whether the icon shows `picture`, which the status icon scales down when
// the tray is smaller than the picture.
bool shows(GtkWidget* icon, GdkPixbuf* picture) {
    GtkWidget* image = gtk_bin_get_child(GTK_BIN(icon));
    if (!GTK_IS_IMAGE(image) || !picture)
        return false;
    GdkPixbuf* shown = gtk_image_get_pixbuf(GTK_IMAGE(image));
    if (!shown)
        return false;
    if (shown == picture)
        return true;
    const int w = gdk_pixbuf_get_width(shown), h = gdk_pixbuf_get_height(shown);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(picture, w, h, GDK_INTERP_BILINEAR);
    const bool same =
        gdk_pixbuf_get_rowstride(scaled) == gdk_pixbuf_get_rowstride(shown) &&
        gdk_pixbuf_get_n_channels(scaled) == gdk_pixbuf_get_n_channels(shown) &&
        std::memcmp(gdk_pixbuf_get_pixels(scaled), gdk_pixbuf_get_pixels(shown),
                    gdk_pixbuf_get_rowstride(shown) * (h - 1) + w * gdk_pixbuf_get_n_channels(shown)) == 0;
    g_object_unref(scaled);
    return same;
}

bool shows_updating_frame(GtkWidget* icon) {
    for (const pel_pictures::icon_data_t* frame : pel_pictures::updater_tray_icon_datas())
        if (shows(icon, frame->pixbuf))
            return true;
    return false;
}

TEST(TrayIcon, PictureAndTooltipFollowTheTrayStatusAndTheUpdater) {
    quiet_home_t home;
    const int status = run_app(
        home.path, {"--tray"},
        [] {
            pel::pel_main_t& app = *pel::pel_main();
            // An icon without a picture is not shown.
            app.update_tray();
            GtkWidget* icon = docked_icon();
            ASSERT_TRUE(icon) << "no tray host: run through ctest";
            GdkPixbuf* normal = pel_pictures::tray_icon_data()->pixbuf;
            GdkPixbuf* warning = pel_pictures::tray_warning_icon_data()->pixbuf;
            ASSERT_TRUE(normal && warning);
            EXPECT_NE(std::string::npos, pel_pictures::tray_warning_icon_data()->path.find("tray-warning.png"));

            app.tray_status.bases_ok = false;
            app.tray_status.warlin_running = false;
            app.update_tray();
            EXPECT_EQ("Virus databases are out of date\nWarlin Guard is not running", tooltip(icon));
            EXPECT_TRUE(shows(icon, warning));
            app.tray_status.bases_ok = true;
            app.tray_status.warlin_running = true;
            app.update_tray();
            EXPECT_EQ("Kavex for Linux", tooltip(icon));
            EXPECT_TRUE(shows(icon, normal));

            // Bases 20 days old, then an update that brings fresh ones: the
            // icon turns while the script runs and is normal again after.
            write_bases_stamp(20 * 24 * 60 * 60);
            app.tray_status.bases_ok = false;
            app.update_tray();
            EXPECT_EQ("Virus databases are out of date", tooltip(icon));
            setenv("KAVEX_UPDATER_STAMP", "yes", 1);
            setenv("KAVEX_UPDATER_SLEEP", "600", 1);
            app.updater()->start(pel::pel_update_t::normal);
            EXPECT_TRUE(run_until([&] { return shows_updating_frame(icon); }));
            // A stopped script writes no stamp; a run that ends of itself
            // does.
            setenv("KAVEX_UPDATER_SLEEP", "0", 1);
            bool ended = false;
            app.updater()->sig_exited.connect([&ended](int) { ended = true; });
            app.updater()->stop();
            ASSERT_TRUE(run_until([&] { return ended; }));
            EXPECT_TRUE(shows(icon, warning));
            ended = false;
            app.updater()->start(pel::pel_update_t::normal);
            ASSERT_TRUE(run_until([&] { return ended; }));
            EXPECT_TRUE(app.tray_status.bases_ok);
            EXPECT_TRUE(shows(icon, normal));
            EXPECT_EQ("Kavex for Linux", tooltip(icon));
        },
        fresh_bases);
    EXPECT_EQ(body_passed, exit_code(status));
}

// A click through the X server's test extension, as a mouse makes it. Run
// through the program's own runner: its child reaper collects every child of
// the process.
void click(GtkWidget* icon, int button) {
    GdkWindow* window = gtk_widget_get_window(icon);
    const std::vector<std::string> args = {"xdotool",
                                           "mousemove",
                                           "--window",
                                           std::to_string(GDK_WINDOW_XID(window)),
                                           std::to_string(gdk_window_get_width(window) / 2),
                                           std::to_string(gdk_window_get_height(window) / 2),
                                           "click",
                                           std::to_string(button)};
    ASSERT_EQ(0, pel::pel_system("xdotool", args));
}

// The tray host script of the ctest fixture, run for a display of the test's
// own ("start" or "stop"); its exit status.
int tray_host(const std::string& action, const std::string& pid_file) {
    const std::string script = std::string(KAVEX_TEST_SOURCE_DIR) + "/tests/desktop/tray/tray_host.sh";
    std::vector<std::string> args = {"sh", script, action, pid_file};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The pointer is moved for real: the test has a display and a tray host of
// its own, away from the windows of the tests beside it.
TEST(TrayClicks, RightClickOpensTheMenuAndLeftClickTogglesTheWindow) {
    private_display_t display;
    quiet_home_t scratch;
    const std::string host_pid = scratch.path + "/tray_host.pid";
    ASSERT_EQ(0, tray_host("start", host_pid));
    monitored_home_t home;
    ASSERT_TRUE(home.monitor.ready);
    const int status = run_app(
        home.path, {"--tray"},
        [] {
            pel::pel_main()->update_tray();
            GtkWidget* icon = docked_icon();
            ASSERT_TRUE(icon);
            GtkWidget* menu = widget("tray_menu");
            GtkWidget* window = widget("window1");
            click(icon, 3);
            ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(menu); }));
            EXPECT_STREQ("Disable Warlin Guard", gtk_menu_item_get_label(GTK_MENU_ITEM(widget("warlin_menuitem"))));
            EXPECT_STREQ("Show Kavex for Linux", gtk_menu_item_get_label(GTK_MENU_ITEM(widget("show_hide_menuitem"))));
            EXPECT_EQ(pel_pictures::stop_small_icon(), gtk_image_get_pixbuf(GTK_IMAGE(widget("tray_warlin_image"))));
            // For a look at the open menu: KAVEX_TEST_SHOT names the picture.
            if (const char* shot = std::getenv("KAVEX_TEST_SHOT")) {
                const time_t painted = time(nullptr) + 1;
                run_until([&] { return time(nullptr) > painted; });
                pel::pel_system("import", {"import", "-window", "root", shot});
            }
            gtk_menu_popdown(GTK_MENU(menu));
            EXPECT_FALSE(visible(window));

            click(icon, 1);
            ASSERT_TRUE(run_until([&] { return visible(window); }));
            click(icon, 1);
            ASSERT_TRUE(run_until([&] { return !visible(window); }));
        },
        fresh_bases);
    EXPECT_EQ(body_passed, exit_code(status));
    tray_host("stop", host_pid);
}

} // namespace
