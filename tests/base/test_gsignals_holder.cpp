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

// A window the user closed is destroyed, and loses its handlers, while its
// owner still holds the connections made on it and a reference to it.
TEST(GsignalsHolder, AWidgetDestroyedMeanwhileIsLeftAlone) {
    REQUIRE_GTK();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* button = gtk_button_new();
    gtk_container_add(GTK_CONTAINER(window), button);
    g_object_ref(window);
    g_object_ref(button);
    counter_t counter;
    glib_warnings_t gobject("GLib-GObject");
    {
        pel::gsignals_holder_t holder;
        holder.connect(button, "clicked", &on_clicked, &counter);
        holder.connect(window, "destroy", &on_clicked, &counter);
        gtk_widget_destroy(window);
        EXPECT_EQ(1, counter.clicks);
    }
    // A disconnect of a handler that is gone would have warned.
    EXPECT_TRUE(gobject.messages().empty()) << gobject.messages().front();
    g_object_unref(button);
    g_object_unref(window);
}

} // namespace
