#pragma once
// A key pressed and released in a window, as the window system sends it: it
// goes to whatever has the keyboard there. Sent to the window itself, not
// through the X server, which would want the pointer over it first: the
// pointer stays in the corner the test display keeps it in.
#include <gtk/gtk.h>

namespace kavex_test {

inline void press_key_in(GtkWidget* window, guint keyval, guint modifiers = 0) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->key.send_event = TRUE;
        event->key.keyval = keyval;
        event->key.state = modifiers;
        GdkKeymapKey* keys = nullptr;
        gint n = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &n) && n > 0)
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        g_free(keys);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// The window system's word that a window has the keyboard, as a window
// manager would give it to the window a person clicked; the test display has
// no window manager. Without it a widget's focus is the window's choice only,
// and Tab cannot move it on.
inline void give_keyboard_to(GtkWidget* window) {
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

} // namespace kavex_test
