/*
 * Handlers that Glade files bind by name to show a widget with an expander, mirror a spin button
 * and a range, enable a widget by a toggle, and fill an entry from the file chooser.
 */
#include "base/gtk_helpers.h"
#include "base/gtk_thread_check.h"

extern "C" {

void expand_widget(GtkWidget* widget, GtkExpander* expander) {
    PEL_ASSERT_GTK_THREAD();
    // Bound to the expander's "activate", whose handlers run before the
    // expander flips its state: an expanded expander is about to collapse.
    if (gtk_expander_get_expanded(expander))
        gtk_widget_hide(widget);
    else
        gtk_widget_show(widget);
}

void synchronize_spin_to_range(GtkRange* range, GtkSpinButton* spin) {
    PEL_ASSERT_GTK_THREAD();
    // The range is the signal's object and the spin the emitter, so the spin's new value is copied
    // into the range; the next handler does the reverse.
    gtk_range_set_value(range, gtk_spin_button_get_value(spin));
}

void synchronize_range_to_spin(GtkSpinButton* spin, GtkRange* range) {
    PEL_ASSERT_GTK_THREAD();
    gtk_spin_button_set_value(spin, gtk_range_get_value(range));
}

void set_sensetive_by_toggled(GtkWidget* widget, GtkToggleButton* toggle) {
    PEL_ASSERT_GTK_THREAD();
    gtk_widget_set_sensitive(widget, gtk_toggle_button_get_active(toggle));
}

void set_sensetive_by_untoggled(GtkWidget* widget, GtkToggleButton* toggle) {
    PEL_ASSERT_GTK_THREAD();
    gtk_widget_set_sensitive(widget, !gtk_toggle_button_get_active(toggle));
}

// Each handler fixes one chooser mode; a cancelled chooser writes the entry's own text back.
void pel_gtk_entry_open_file(GtkEntry* entry) { pel_gtk_set_entry_by_filedialog(entry, 0); }
void pel_gtk_entry_save_file(GtkEntry* entry) { pel_gtk_set_entry_by_filedialog(entry, 1); }
void pel_gtk_entry_select_folder(GtkEntry* entry) { pel_gtk_set_entry_by_filedialog(entry, 2); }
void pel_gtk_entry_create_folder(GtkEntry* entry) { pel_gtk_set_entry_by_filedialog(entry, 3); }

} // extern "C"
