#include "windows/quarantine_questions.h"

#include <libintl.h>

#include "base/chooser_folder.h"
#include "base/display_name.h"
#include "base/kept_chooser.h"
#include "base/name_views.h"

namespace pel {

namespace {

void wrap_labels_anywhere(GtkWidget* area) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_LABEL(c->data))
            pel_utils::wrap_anywhere(GTK_WIDGET(c->data));
    g_list_free(children);
}

} // namespace

bool qu_ask_yes_no(GtkWindow* parent, const std::string& text, const std::string& secondary) {
    // The texts name the files, in their own bytes and at their own length:
    // a name with no space in it would make the box as wide as the name.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s",
                                               pel_utils::display_name(text).c_str());
    if (!secondary.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 pel_utils::display_name(secondary).c_str());
    wrap_labels_anywhere(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
    // Enter must not delete or overwrite anything.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_YES;
}

std::string qu_choose_file(const std::string& proposed) {
    GtkWidget* dialog = pel_utils::kept_chooser("quarantine file", [] {
        return gtk_file_chooser_dialog_new(gettext("Choose File"), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-cancel",
                                           GTK_RESPONSE_CANCEL, "gtk-open", GTK_RESPONSE_ACCEPT, nullptr);
    });
    // Nothing tells where the file came from: the chooser opens at home.
    pel_utils::open_chooser_near(GTK_FILE_CHOOSER(dialog), "");
    // The chooser takes the name as text: one in other bytes is offered as
    // it reads, for the person to keep or change.
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), pel_utils::display_name(proposed).c_str());
    std::string chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = name;
            g_free(name);
        }
    }
    gtk_widget_hide(dialog);
    return chosen;
}

} // namespace pel
