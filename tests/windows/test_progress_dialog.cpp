/*
 * Tests the progress dialog by finding its window among the visible top-levels with a depth-first
 * widget search. It then checks the label text, the Cancel button's label, how the progress
 * fraction is clamped, that a window-manager delete event is refused, and the canceled state. The
 * dialog lives in an inner scope, so once it is destroyed and events are pumped, no visible
 * top-level with a progress bar should remain.
 */
#include <gtest/gtest.h>

#include <libintl.h>

#include <string>

#include "base/gtk_test_support.h"
#include "windows/progress_dialog.h"

namespace {

// The dialog's own window: the one top-level holding a progress bar.
GtkWidget* find_in(GtkWidget* widget, GType type) {
    // Depth-first search: returns the widget itself when it has the type, else the first match
    // among its children in container order.
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    // The loop stops at the first match, so the window's first label or button is the one checked.
    for (GList* c = children; c && !found; c = c->next)
        found = find_in(GTK_WIDGET(c->data), type);
    g_list_free(children);
    return found;
}

GtkWidget* dialog_window() {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && find_in(GTK_WIDGET(l->data), GTK_TYPE_PROGRESS_BAR))
            found = GTK_WIDGET(l->data);
    g_list_free(all);
    return found;
}

TEST(ProgressDialog, ShowsTextBarAndCancelAndStaysUntilDestroyed) {
    REQUIRE_GTK();
    {
        pel::progress_dialog_t dialog("Copying the quarantine\nsecond line");
        pump_events();
        GtkWidget* window = dialog_window();
        ASSERT_NE(nullptr, window);
        GtkWidget* label = find_in(window, GTK_TYPE_LABEL);
        ASSERT_NE(nullptr, label);
        EXPECT_STREQ("Copying the quarantine\nsecond line", gtk_label_get_text(GTK_LABEL(label)));
        GtkProgressBar* bar = GTK_PROGRESS_BAR(find_in(window, GTK_TYPE_PROGRESS_BAR));
        GtkWidget* cancel = find_in(window, GTK_TYPE_BUTTON);
        ASSERT_NE(nullptr, cancel);
        EXPECT_EQ(std::string(gettext("Cancel")), gtk_button_get_label(GTK_BUTTON(cancel)));

        dialog.set_progress(0.25);
        EXPECT_DOUBLE_EQ(0.25, gtk_progress_bar_get_fraction(bar));
        // 1.5 reads back as 1.0 because the fraction is clamped to the bar's range.
        dialog.set_progress(1.5);
        EXPECT_DOUBLE_EQ(1.0, gtk_progress_bar_get_fraction(bar));

        // The window manager's close button is refused.
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        // The reference is taken because gdk_event_free releases the event's window.
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        gtk_main_do_event(event);
        gdk_event_free(event);
        pump_events();
        EXPECT_TRUE(gtk_widget_get_visible(window));
        EXPECT_FALSE(dialog.canceled());

        gtk_button_clicked(GTK_BUTTON(cancel));
        EXPECT_TRUE(dialog.canceled());
        // A second click leaves the dialog canceled and its window still shown.
        gtk_button_clicked(GTK_BUTTON(cancel));
        EXPECT_TRUE(dialog.canceled());
        EXPECT_TRUE(gtk_widget_get_visible(window));
    }
    // Pumped after the scope ends, so the dialog's destruction takes effect before the check.
    pump_events();
    EXPECT_EQ(nullptr, dialog_window());
}

} // namespace
