#include "desktop/held_tooltips.h"

namespace pel {

namespace {

// The settings whose tooltips are held, and what they said before; none
// while nothing is held.
GtkSettings* held_settings = nullptr;
gboolean were_enabled = TRUE;

// Set on a tooltip window once it hides itself whenever it comes up while
// tooltips are held.
const char* const guarded = "pel-held-tooltip";

void hide_while_held(GtkWidget* window, gpointer) {
    if (held_settings)
        gtk_widget_hide(window);
}

// GTK keeps one tooltip window per display, made at the first tooltip and
// shown again for the next: each is found by its kind among the toplevels.
void hide_tooltip_windows() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP)
            continue;
        if (!g_object_get_data(G_OBJECT(window), guarded)) {
            g_signal_connect(window, "map", G_CALLBACK(hide_while_held), nullptr);
            g_object_set_data(G_OBJECT(window), guarded, GINT_TO_POINTER(1));
        }
        gtk_widget_hide(GTK_WIDGET(window));
    }
    g_list_free(windows);
}

} // namespace

void hold_tooltips(GdkScreen* screen) {
    if (held_settings)
        return;
    GtkSettings* settings = gtk_settings_get_for_screen(screen);
    g_object_get(settings, "gtk-enable-tooltips", &were_enabled, nullptr);
    // GTK starts no tooltip while this is off (nor hides one already up,
    // which is done here).
    g_object_set(settings, "gtk-enable-tooltips", FALSE, nullptr);
    held_settings = settings;
    hide_tooltip_windows();
}

void release_tooltips() {
    if (!held_settings)
        return;
    GtkSettings* settings = held_settings;
    held_settings = nullptr;
    g_object_set(settings, "gtk-enable-tooltips", were_enabled, nullptr);
}

} // namespace pel
