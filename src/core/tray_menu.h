#pragma once
// The tray icon's menu and gestures: show or hide the main window, start or
// stop the on-access monitor, run the updater, quit. The labels are built
// from the current state each time the menu opens, and the show/hide item
// follows every show and hide of the main window.
#include <gtk/gtk.h>

namespace pel {

class pel_tray_t;

// Binds the items of the main form's "tray_menu" and the tray's gestures.
// Called once at start-up, on the GTK thread.
void init_tray_menu(pel_tray_t& tray);

// The tray's right click: the menu with labels of the moment, at the click's
// button and time.
void popup_tray_menu(guint button, guint32 time);

bool main_window_visible();
// The tray's left click: hides the main window when it is shown, shows it
// otherwise.
void toggle_main_window();

// The menu items' handlers.
void show_hide_activated(GtkMenuItem* item, gpointer data);
void update_activated(GtkMenuItem* item, gpointer data);
// Clicks the control panel's monitor button, which does the start or stop
// with its own checks; does nothing while that button is insensitive.
void warlin_item_activated(GtkMenuItem* item, gpointer data);
void tray_quit(GtkMenuItem* item, gpointer data);

// "show" and "hide" of the main window: the show/hide item's label.
void main_window_shown(GtkWidget* widget, gpointer data);
void main_window_hidden(GtkWidget* widget, gpointer data);

} // namespace pel
