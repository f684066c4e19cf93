/*
 * Builds a modal prompt from scratch on each call and runs it with gtk_dialog_run until it gets a
 * response. It then reads the entry and destroys the dialog before returning, so nothing of it
 * outlives the call.
 */
#include "desktop/string_dialog.h"
#include "desktop/pel_pictures.h"

namespace pel_utils {

namespace {

// Enter in the entry is turned into the OK response, so it ends gtk_dialog_run just as the button
// does.
void answer_ok(GtkEntry*, gpointer dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK); }

} // namespace

std::string string_dialog(GtkWindow* parent, const std::string& title, const std::string& text, bool hidden) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(title.c_str(), parent, GTK_DIALOG_MODAL, "gtk-ok", GTK_RESPONSE_OK,
                                                    "gtk-cancel", GTK_RESPONSE_CANCEL, nullptr);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    // Room between the prompt, the entry and the dialog's edges.
    gtk_container_set_border_width(GTK_CONTAINER(content), 12);
    gtk_box_set_spacing(GTK_BOX(content), 12);

    GtkWidget* head = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), head, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(head), gtk_image_new_from_pixbuf(pel_pictures::password_icon()), FALSE, FALSE, 0);
    GtkWidget* label = gtk_label_new(title.c_str());
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
    gtk_misc_set_padding(GTK_MISC(label), 12, 0);
    gtk_box_pack_start(GTK_BOX(head), label, FALSE, FALSE, 0);

    GtkWidget* line = gtk_hbox_new(FALSE, 10);
    gtk_box_pack_start(GTK_BOX(content), line, FALSE, FALSE, 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_entry_set_visibility(GTK_ENTRY(entry), hidden ? FALSE : TRUE);
    g_signal_connect(entry, "activate", G_CALLBACK(answer_ok), dialog);
    gtk_box_pack_start(GTK_BOX(line), entry, TRUE, TRUE, 0);

    // Only a starting size: the window still grows to whatever its contents request.
    gtk_window_resize(GTK_WINDOW(dialog), 300, 130);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // The entry's text is copied into the string before the dialog that owns it is destroyed.
    // Cancel, closing the window or any other response gives the empty string.
    const std::string answer = response == GTK_RESPONSE_OK ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
    gtk_widget_hide(dialog);
    gtk_widget_destroy(dialog);
    return answer;
}

} // namespace pel_utils
