#include "desktop/su_dialog.h"

#include <gtk/gtk.h>

#include "base/glade_xml.h"
#include "base/pel_error.h"
#include "desktop/dialog_buttons.h"

namespace pel {

namespace {

const glade_xml_t* su_form = nullptr;

} // namespace

void init_su_dialog(const glade_xml_t* form) {
    GtkWidget* dialog = form->get("su_dialog");
    g_signal_connect(form->get("su_ok_button"), "clicked", G_CALLBACK(dialog_ok_clicked), dialog);
    g_signal_connect(form->get("su_cancel_button"), "clicked", G_CALLBACK(dialog_cancel_clicked), dialog);
    su_form = form;
}

std::pair<std::string, bool> run_su_dialog() {
    if (!su_form)
        throw pel_error_t("", "su_dialog is not set up");
    GtkWidget* dialog = su_form->get("su_dialog");
    gtk_widget_show(dialog);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_hide(dialog);
    if (response != GTK_RESPONSE_OK)
        return std::make_pair(std::string(), false);
    const bool keep = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(su_form->get("su_save_checkbutton")));
    const bool sudo = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(su_form->get("sudo_radiobutton")));
    return std::make_pair(std::string(sudo ? "sudo" : "su"), keep);
}

} // namespace pel
