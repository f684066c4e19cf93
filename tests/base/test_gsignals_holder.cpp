#include <gtest/gtest.h>

#include <memory>

#include "base/gsignals_holder.h"
#include "gtk_test_support.h"

namespace {

struct counter_t {
    int clicks = 0;
};

// Takes a GtkButton while the instance is passed as a GtkWidget: only the
// call through GLib fixes what the handler receives.
void on_clicked(GtkButton*, counter_t* counter) { ++counter->clicks; }

TEST(GsignalsHolder, HandlersRunUntilHolderIsDestroyed) {
    REQUIRE_GTK();
    GtkWidget* first = gtk_button_new();
    GtkWidget* second = gtk_button_new();
    g_object_ref_sink(first);
    g_object_ref_sink(second);
    counter_t counter, outside;
    // A connection the holder did not make must survive it.
    g_signal_connect(first, "clicked", G_CALLBACK(on_clicked), &outside);
    {
        pel::gsignals_holder_t holder;
        EXPECT_NE(0ul, holder.connect(first, "clicked", &on_clicked, &counter));
        EXPECT_NE(0ul, holder.connect(second, "clicked", &on_clicked, &counter));
        gtk_button_clicked(GTK_BUTTON(first));
        gtk_button_clicked(GTK_BUTTON(second));
        EXPECT_EQ(2, counter.clicks);
    }
    gtk_button_clicked(GTK_BUTTON(first));
    gtk_button_clicked(GTK_BUTTON(second));
    EXPECT_EQ(2, counter.clicks);
    EXPECT_EQ(2, outside.clicks);
    g_object_unref(first);
    g_object_unref(second);
}

TEST(GsignalsHolder, RefusedConnectionIsNotRecorded) {
    REQUIRE_GTK();
    GtkWidget* button = gtk_button_new();
    g_object_ref_sink(button);
    counter_t counter;
    {
        pel::gsignals_holder_t holder;
        glib_warnings_t gobject("GLib-GObject");
        EXPECT_EQ(0ul, holder.connect(button, "no-such-signal", &on_clicked, &counter));
        EXPECT_TRUE(gobject.contains("no-such-signal")) << "GLib warns about the refused connection";
    }
    // Destroying the holder disconnected nothing (a bad id would have warned
    // fatally here).
    g_object_unref(button);
}

} // namespace
