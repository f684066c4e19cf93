// The tray icon in a real tray host (trayer, started for these tests by a
// ctest fixture), clicked through the X server with xdotool. Each test runs
// in a child process of its own with its own connection to the display.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "base/gtk_test_support.h"
#include "desktop/pel_tray.h"
#include "log_capture.h"
#include "main_loop_runner.h"

namespace {

using kavex_test::run_until;

const int body_passed = 42;
const int body_failed = 43;

int run_in_child(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!gtk_init_check(nullptr, nullptr)) {
            std::fprintf(stderr, "no display\n");
            _exit(body_failed);
        }
        body();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? body_failed : body_passed);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
}

bool tray_manager_present() {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    return XGetSelectionOwner(display, gdk_x11_get_xatom_by_name("_NET_SYSTEM_TRAY_S0")) != None;
}

// Shown by the tray at its size: before that a click may land beside it.
bool laid_out(GtkWidget* plug) {
    GtkAllocation a;
    gtk_widget_get_allocation(plug, &a);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(plug));
    return gtk_widget_get_mapped(plug) && gdk_window_is_viewable(gtk_widget_get_window(plug)) && a.width > 1 &&
           a.height > 1 && (!child || gtk_widget_get_mapped(child));
}

// The toplevel plug of this process that `match` picks, once it is docked.
GtkWidget* docked_plug(const std::function<bool(GtkWidget*)>& match) {
    GtkWidget* found = nullptr;
    run_until([&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
            if (GTK_IS_PLUG(l->data) && match(GTK_WIDGET(l->data)))
                found = GTK_WIDGET(l->data);
        g_list_free(all);
        return found && gtk_plug_get_embedded(GTK_PLUG(found)) && laid_out(found);
    });
    return found;
}

// A click (press and release) in the middle of the window, through the X
// server's test extension as a mouse would make it. The pointer goes back to
// where it rests at once: the icons of the shared tray belong to programs
// that come and go.
void click(GdkWindow* window, int button) {
    const std::string id = std::to_string(GDK_WINDOW_XID(window));
    const std::string x = std::to_string(gdk_window_get_width(window) / 2);
    const std::string y = std::to_string(gdk_window_get_height(window) / 2);
    const std::string command =
        "xdotool mousemove --window " + id + " " + x + " " + y + " click " + std::to_string(button);
    const int status = std::system(command.c_str());
    park_pointer();
    ASSERT_EQ(0, status) << command;
}

// Clicks until `seen` holds. Icons of other programs (tests running beside
// these) join and leave the shared tray and move ours; a click that found
// another icon under the pointer is made again.
bool click_until(GdkWindow* window, int button, const std::function<bool()>& seen) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        click(window, button);
        if (run_until(seen, 5))
            return true;
    }
    return false;
}

GdkPixbuf* red_square() {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 22, 22);
    gdk_pixbuf_fill(p, 0xcc2020ff);
    return p;
}

struct gestures_t {
    explicit gestures_t(pel::pel_tray_t& tray) {
        tray.on_activate.connect([this] { ++activations; });
        tray.on_popup.connect([this](unsigned int button, unsigned int time) { popups.push_back({button, time}); });
    }
    int activations = 0;
    std::vector<std::pair<unsigned int, unsigned int>> popups;
};

TEST(PelTray, StatusIconEmbedsWithItsTitleAndReportsClicks) {
    const int status = run_in_child([] {
        ASSERT_TRUE(run_until(tray_manager_present)) << "no tray manager: run through ctest";
        kavex_test::log_capture log(7);
        pel::pel_tray_t tray;
        gestures_t seen(tray);
        tray.set_pixbuf(red_square());
        tray.set_tooltip("Warlin Guard is not running");
        GtkWidget* plug = docked_plug(
            [](GtkWidget* w) { return std::string("Kavex for Linux") == gtk_window_get_title(GTK_WINDOW(w)); });
        ASSERT_TRUE(plug);
        EXPECT_TRUE(log.lines().empty());
        gchar* tip = gtk_widget_get_tooltip_text(plug);
        EXPECT_STREQ("Warlin Guard is not running", tip);
        g_free(tip);

        ASSERT_TRUE(click_until(gtk_widget_get_window(plug), 1, [&] { return seen.activations > 0; }));
        EXPECT_TRUE(seen.popups.empty());
        const int activations = seen.activations;
        ASSERT_TRUE(click_until(gtk_widget_get_window(plug), 3, [&] { return !seen.popups.empty(); }));
        EXPECT_EQ(3u, seen.popups[0].first);
        EXPECT_EQ(activations, seen.activations);
    });
    EXPECT_EQ(body_passed, status);
}

// With GtkStatusIcon's functions out of reach, our own client of the tray
// protocol docks instead, with the gestures of the old tray icon.
TEST(PelTray, FallbackClientDocksAndReportsGestures) {
    const int status = run_in_child([] {
        ASSERT_TRUE(run_until(tray_manager_present)) << "no tray manager: run through ctest";
        kavex_test::log_capture log(7);
        pel::pel_tray_t tray("libc.so.6");
        ASSERT_EQ(1u, log.lines().size());
        EXPECT_EQ(4u, log.lines()[0].first);
        EXPECT_EQ(0u, log.lines()[0].second.find("using bad tray icon - ")) << log.lines()[0].second;
        EXPECT_NE(std::string::npos, log.lines()[0].second.find("gtk_status_icon_new"));

        gestures_t seen(tray);
        GtkWidget* plug =
            docked_plug([](GtkWidget* w) { return std::string("TrayIcon Name") == gtk_widget_get_name(w); });
        ASSERT_TRUE(plug);
        GtkWidget* box = gtk_bin_get_child(GTK_BIN(plug));
        ASSERT_TRUE(GTK_IS_EVENT_BOX(box));
        GtkWidget* image = gtk_bin_get_child(GTK_BIN(box));
        ASSERT_TRUE(GTK_IS_IMAGE(image));

        GtkTooltipsData* tip = gtk_tooltips_data_get(plug);
        ASSERT_TRUE(tip);
        EXPECT_STREQ("", tip->tip_text);
        tray.set_tooltip("Virus databases are out of date\nWarlin Guard is not running");
        tip = gtk_tooltips_data_get(plug);
        EXPECT_STREQ("Virus databases are out of date\nWarlin Guard is not running", tip->tip_text);

        // A menu changes nothing the icon shows or does.
        GtkWidget* menu = gtk_menu_new();
        tray.set_menu(GTK_MENU(menu));
        EXPECT_EQ(box, gtk_bin_get_child(GTK_BIN(plug)));
        EXPECT_EQ(image, gtk_bin_get_child(GTK_BIN(box)));

        GdkWindow* target = gtk_widget_get_window(box);
        ASSERT_TRUE(click_until(target, 1, [&] { return seen.activations > 0; }));
        EXPECT_TRUE(seen.popups.empty());
        const int activations = seen.activations;
        ASSERT_TRUE(click_until(target, 3, [&] { return !seen.popups.empty(); }));
        EXPECT_EQ(activations, seen.activations);
        EXPECT_EQ((std::pair<unsigned int, unsigned int>(3, 0)), seen.popups[0]);
        // The middle click does nothing: the left click after it is the
        // only thing seen.
        const size_t popups = seen.popups.size();
        click(target, 2);
        ASSERT_TRUE(click_until(target, 1, [&] { return seen.activations > activations; }));
        EXPECT_EQ(activations + 1, seen.activations);
        EXPECT_EQ(popups, seen.popups.size());

        tray.set_pixbuf(red_square());
        EXPECT_EQ(GTK_IMAGE_PIXBUF, gtk_image_get_storage_type(GTK_IMAGE(image)));
        tray.set_icon(nullptr);
        tray.set_pixbuf(nullptr);
        EXPECT_TRUE(gtk_plug_get_embedded(GTK_PLUG(plug)));
    });
    EXPECT_EQ(body_passed, status);
}

} // namespace
