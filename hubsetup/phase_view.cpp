/*
 * Shows the current phase on the window. Editing enables the settings and OK, stops the pulse
 * timer and hides the bar. Reading or applying disables them, labels the bar and keeps one 100 ms
 * pulse timer going.
 */
#include "hubsetup/phase_view.h"

#include <libintl.h>

namespace hubsetup {

namespace {

guint pulse_source = 0;

gboolean pulse(gpointer) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(widgets.run_progress));
    return G_SOURCE_CONTINUE;
}

} // namespace

void set_phase(phase_t to) {
    phase = to;
    const bool editing = to == phase_editing;
    gtk_widget_set_sensitive(widgets.settings_box, editing);
    gtk_widget_set_sensitive(widgets.ok_button, editing);
    if (editing) {
        // A source id of 0 means no timer. Zeroing it after removal lets a later non-editing call
        // start a fresh one.
        if (pulse_source)
            g_source_remove(pulse_source);
        pulse_source = 0;
        gtk_widget_hide(widgets.run_progress);
        return;
    }
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(widgets.run_progress), to == phase_reading
                                                                          ? gettext("Reading the settings...")
                                                                          : gettext("Applying the settings..."));
    gtk_widget_show(widgets.run_progress);
    // Going straight from reading to applying keeps the running timer and changes only the text.
    if (!pulse_source)
        pulse_source = g_timeout_add(100, pulse, nullptr);
}

void focus_control(GtkWidget* control) {
    // An insensitive control cannot take focus, so the check box gets it.
    if (!gtk_widget_is_sensitive(control))
        control = widgets.checkbutton;
    // A control that cannot focus itself, like the file chooser button, passes focus to its first
    // focusable child.
    if (gtk_widget_get_can_focus(control))
        gtk_widget_grab_focus(control);
    else
        gtk_widget_child_focus(control, GTK_DIR_TAB_FORWARD);
}

} // namespace hubsetup
