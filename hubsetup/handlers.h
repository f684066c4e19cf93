#pragma once
// The handlers of the dialog's form, connected by the start-up.
#include <glade/glade.h>
#include <gtk/gtk.h>

namespace hubsetup {

// "toggled" of "checkbutton1": the server settings are editable while it is on.
void es_mode_toggled(GtkWidget* widget, GladeXML* form);
// "clicked" of "button2" (OK): hands the settings to the agent and ends the
// dialog when the script took them; any failure keeps it open.
void ok_clicked(GtkWidget* widget, GladeXML* form);
// "clicked" of "button1" (Cancel), and "destroy" of the window: ends the
// dialog and stops the run that is going.
void cancel_clicked(GtkWidget* widget, gpointer data);
// "clicked" of "button3" (Help).
void help_clicked(GtkWidget* widget, gpointer data);

} // namespace hubsetup
