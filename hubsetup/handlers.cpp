#include "hubsetup/handlers.h"

#include "hubsetup/apply_settings.h"
#include "hubsetup/hubsetup_state.h"
#include "hubsetup/open_help.h"
#include "hubsetup/run_command.h"

namespace hubsetup {

void es_mode_toggled(GtkWidget* widget, GladeXML* form) {
    static GtkWidget* const vbox3 = glade_xml_get_widget(form, "vbox3");
    // A mode that could not be read is known once the person sets it.
    gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(widget), FALSE);
    gtk_widget_set_sensitive(vbox3, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
}

void ok_clicked(GtkWidget*, GladeXML*) { apply_settings(); }

void cancel_clicked(GtkWidget*, gpointer) {
    // A run of the script or the agent that is going stops with the dialog,
    // and nothing after it runs.
    stop_command();
    exit_status = -1;
    gtk_main_quit();
}

void help_clicked(GtkWidget*, gpointer) { open_help(); }

} // namespace hubsetup
