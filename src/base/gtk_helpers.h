#pragma once
// GTK helpers of the Glade kit. The handlers are bound from interface files
// by their plain exported names; each receives the widget named as the
// signal's object first and the emitting widget second (swapped connection).
// All of them run on the GTK thread only (checked in builds with assertions).
#include <string>

#include <gtk/gtk.h>

extern "C" {

G_MODULE_EXPORT void expand_widget(GtkWidget* widget, GtkExpander* expander);
G_MODULE_EXPORT void synchronize_spin_to_range(GtkRange* range, GtkSpinButton* spin);
G_MODULE_EXPORT void synchronize_range_to_spin(GtkSpinButton* spin, GtkRange* range);
G_MODULE_EXPORT void set_sensetive_by_toggled(GtkWidget* widget, GtkToggleButton* toggle);
G_MODULE_EXPORT void set_sensetive_by_untoggled(GtkWidget* widget, GtkToggleButton* toggle);

G_MODULE_EXPORT void pel_gtk_entry_open_file(GtkEntry* entry);
G_MODULE_EXPORT void pel_gtk_entry_save_file(GtkEntry* entry);
G_MODULE_EXPORT void pel_gtk_entry_select_folder(GtkEntry* entry);
G_MODULE_EXPORT void pel_gtk_entry_create_folder(GtkEntry* entry);

// Runs the file chooser on the entry's text and writes the answer back.
G_MODULE_EXPORT void pel_gtk_set_entry_by_filedialog(GtkEntry* entry, int mode);

// A modal file chooser without parent window. Modes: 0 open file, 1 save
// file, 2 select a directory, 3 create a directory. Returns the chosen name,
// or the given path unchanged when the user cancels.
G_MODULE_EXPORT std::string pel_gtk_choose_path(const std::string& path, int mode);

} // extern "C"

void pel_gtk_widget_set_visibility(GtkWidget* widget, bool visible);
void pel_gtk_menu_item_set_label(GtkMenuItem* item, const gchar* text);
gboolean pel_gtk_widget_get_sensitive(GtkWidget* widget);
gboolean pel_gtk_widget_get_visibility(GtkWidget* widget);
