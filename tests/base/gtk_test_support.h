#pragma once
// GTK for tests that drive real windows under Xvfb.
#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "desktop/x_error_filter.h"

// Initialises GTK once per test program; false without a display. When
// many test programs start at once, Xvfb refuses some connections (EAGAIN or
// a reset while its listen queue is full), so opening is tried again a few
// times before the display counts as missing. A test program shares the
// display with programs that end at any moment: it lets their windows vanish
// under the pointer as the program does.
inline bool gtk_test_ready() {
    static const bool ready = [] {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (gtk_init_check(nullptr, nullptr)) {
                pel::install_x_error_filter();
                return true;
            }
            if (!g_getenv("DISPLAY"))
                return false;
            g_usleep(100 * 1000);
        }
        return false;
    }();
    return ready;
}

#define REQUIRE_GTK()                                                                             \
    do {                                                                                          \
        ASSERT_TRUE(gtk_test_ready()) << "cannot open the X display (run under Xvfb): DISPLAY="   \
                                      << (g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "(unset)"); \
    } while (0)

// Puts the pointer where it rests on the shared test display, the bottom
// right corner; the test command puts it there first (scripts/test), and a
// test that moves it puts it back. GTK looks through the windows under the
// pointer one request at a time (for tooltips, and when a grab ends), and the
// X server destroys the windows of a program that ends even in the middle of
// such a look: a program looking through the window of another as that one
// ends dies of a BadWindow error unless it lets that error pass, as the
// program and the test programs do but the tray host does not. No window of
// the program comes to that corner (its pop-ups stay above the screen's
// bottom 50 pixels, its other windows are centred or at the top left), but
// for a menu popped up where the pointer is, for as long as it is up.
inline void park_pointer() {
    GdkDisplay* display = gdk_display_get_default();
    GdkScreen* screen = gdk_display_get_default_screen(display);
    gdk_display_warp_pointer(display, screen, gdk_screen_get_width(screen) - 1, gdk_screen_get_height(screen) - 1);
    gdk_display_sync(display);
}

// Handles every event that is already waiting.
inline void pump_events() {
    gdk_flush();
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// GTK keeps the recently used files in the user's data directory, which a
// fresh test HOME lacks; a real desktop has it.
inline void make_user_data_dir() { g_mkdir_with_parents(g_get_user_data_dir(), 0700); }

// The path of a form kept beside the tests.
inline std::string test_form(const char* name) {
    return std::string(KAVEX_TEST_SOURCE_DIR) + "/tests/base/forms/" + name;
}

// Collects the warnings GLib code logs in one domain (null: the default
// domain) while it lives, instead of letting G_DEBUG=fatal-warnings abort the
// test, so a test can expect a warning or fail with its text.
class glib_warnings_t {
public:
    explicit glib_warnings_t(const char* domain) : domain_(domain ? domain : ""), has_domain_(domain != nullptr) {
        old_fatal_ = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK));
        old_domain_fatal_ = g_log_set_fatal_mask(name(), GLogLevelFlags(G_LOG_FATAL_MASK));
        handler_ =
            g_log_set_handler(name(), GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
                              &glib_warnings_t::record, this);
    }
    ~glib_warnings_t() {
        g_log_remove_handler(name(), handler_);
        g_log_set_fatal_mask(name(), old_domain_fatal_);
        g_log_set_always_fatal(old_fatal_);
    }
    glib_warnings_t(const glib_warnings_t&) = delete;
    glib_warnings_t& operator=(const glib_warnings_t&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }

    bool contains(const std::string& text) const {
        for (const auto& m : messages_)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    const char* name() const { return has_domain_ ? domain_.c_str() : nullptr; }

    static void record(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<glib_warnings_t*>(self)->messages_.push_back(message ? message : "");
    }

    std::string domain_;
    bool has_domain_;
    GLogLevelFlags old_fatal_;
    GLogLevelFlags old_domain_fatal_;
    guint handler_;
    std::vector<std::string> messages_;
};
