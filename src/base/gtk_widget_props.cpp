/*
 * Thin accessors for a widget's visibility and sensitivity and a menu item's label. Each one first
 * asserts that it runs on the GTK thread, and the two getters return FALSE for anything that is
 * not a widget.
 */
#include "base/gtk_helpers.h"
#include "base/gtk_thread_check.h"

// The accessors go through GObject properties, so that they work alike on
// every GTK 2 release the program runs on.

void pel_gtk_widget_set_visibility(GtkWidget* widget, bool visible) {
    PEL_ASSERT_GTK_THREAD();
    if (visible)
        gtk_widget_show(widget);
    else
        gtk_widget_hide(widget);
}

void pel_gtk_menu_item_set_label(GtkMenuItem* item, const gchar* text) {
    PEL_ASSERT_GTK_THREAD();
    g_return_if_fail(GTK_IS_MENU_ITEM(item));
    g_object_set(G_OBJECT(item), "label", text, nullptr);
}

// This reads the widget's own flag, not whether an insensitive parent also disables it.
gboolean pel_gtk_widget_get_sensitive(GtkWidget* widget) {
    PEL_ASSERT_GTK_THREAD();
    g_return_val_if_fail(GTK_IS_WIDGET(widget), FALSE);
    gboolean value = FALSE;
    g_object_get(G_OBJECT(widget), "sensitive", &value, nullptr);
    return value;
}

// This reads the widget's own visible flag, so it can be TRUE while a hidden parent keeps the
// widget off the screen.
gboolean pel_gtk_widget_get_visibility(GtkWidget* widget) {
    PEL_ASSERT_GTK_THREAD();
    g_return_val_if_fail(GTK_IS_WIDGET(widget), FALSE);
    gboolean value = FALSE;
    g_object_get(G_OBJECT(widget), "visible", &value, nullptr);
    return value;
}
