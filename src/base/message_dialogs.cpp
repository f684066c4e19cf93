#include <libintl.h>

#include "base/dialogs.h"

namespace pel_utils {

namespace {

bool answer_of(gint response, bool def) {
    if (response == GTK_RESPONSE_OK)
        return true;
    if (response == GTK_RESPONSE_CANCEL)
        return false;
    return def;
}

} // namespace

void show_warning(const std::string& text) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_CLOSE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), gettext("Kavex for Linux"));
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

bool ask_dialog(const std::string& text, bool def, GtkWindow* parent) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK_CANCEL,
                                               "%s", text.c_str());
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return answer_of(response, def);
}

bool ask_dialog_ext(const std::string& title, const std::string& text, bool def, GtkWindow* parent) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(title.c_str(), parent, GTK_DIALOG_MODAL, "gtk-ok", GTK_RESPONSE_OK,
                                                    "gtk-cancel", GTK_RESPONSE_CANCEL, nullptr);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 430, 270);

    GtkWidget* alignment = gtk_alignment_new(0.5, 0, 1, 1);
    gtk_alignment_set_padding(GTK_ALIGNMENT(alignment), 20, 20, 20, 20);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), alignment, TRUE, TRUE, 0);

    GtkWidget* box = gtk_vbox_new(FALSE, 10);
    gtk_container_add(GTK_CONTAINER(alignment), box);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(title.c_str()), FALSE, TRUE, 0);

    GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    gtk_box_pack_start(GTK_BOX(box), viewport, TRUE, TRUE, 0);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(viewport), scrolled);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), gtk_label_new(text.c_str()));

    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return answer_of(response, def);
}

void text_view_set_text(GtkTextView* view, const std::string& text) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(view), text.c_str(), static_cast<gint>(text.size()));
}

} // namespace pel_utils
