#pragma once
// GTK for the dialog and widget tests, which run under Xvfb.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

// Initialises GTK once per test program; false without a display.
inline bool gtk_display_ready() {
    static const bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

#define REQUIRE_DISPLAY() ASSERT_TRUE(gtk_display_ready()) << "no X display (run under Xvfb)"
