#include "windows/quarantine_questions.h"

#include <libintl.h>

#include <vector>

#include "base/chooser_folder.h"
#include "base/display_name.h"
#include "base/kept_chooser.h"
#include "base/name_views.h"
#include "desktop/question_fit.h"
#include "windows/quarantine_question_list.h"

namespace pel {

namespace {

// The labels of the message area: the text, then the secondary text.
std::vector<GtkLabel*> labels_of(GtkWidget* area) {
    std::vector<GtkLabel*> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_LABEL(c->data))
            labels.push_back(GTK_LABEL(c->data));
    g_list_free(children);
    return labels;
}

// Puts the label, in its place in the message area, into a scrolled
// window, as fit_question wants it; returns the scrolled window.
GtkWidget* within_scroller(GtkWidget* area, GtkLabel* label) {
    GtkWidget* text = GTK_WIDGET(label);
    gint position = 0;
    gtk_container_child_get(GTK_CONTAINER(area), text, "position", &position, nullptr);
    g_object_ref(text);
    gtk_container_remove(GTK_CONTAINER(area), text);
    GtkWidget* padding = gtk_alignment_new(0, 0, 1, 1);
    gtk_alignment_set_padding(GTK_ALIGNMENT(padding), 0, 0, 0, 6);
    gtk_container_add(GTK_CONTAINER(padding), text);
    g_object_unref(text);
    GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(viewport), padding);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(scrolled), viewport);
    gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);
    gtk_box_reorder_child(GTK_BOX(area), scrolled, position);
    gtk_widget_show_all(scrolled);
    return scrolled;
}

} // namespace

bool qu_ask_yes_no(GtkWindow* parent, const std::string& text, const std::string& secondary) {
    // The texts name the files, in their own bytes and at their own length:
    // a name with no space in it would make the box as wide as the name,
    // and a list of many files as tall as all of them.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s",
                                               pel_utils::display_name(text).c_str());
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    const std::vector<GtkLabel*> labels = labels_of(area);
    for (GtkLabel* label : labels)
        pel_utils::wrap_anywhere(GTK_WIDGET(label));
    // The text that names the files scrolls where it is long, and the box
    // stays within the screen with its buttons: the secondary text's names
    // in a list, in the place of its label (which keeps the text, as the
    // dialog's), or the one name of the text.
    if (!secondary.empty()) {
        const std::string shown = pel_utils::display_name(secondary);
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", shown.c_str());
        GtkLabel* label = labels.size() > 1 ? labels[1] : nullptr;
        gint position = 1;
        if (label) {
            gtk_container_child_get(GTK_CONTAINER(area), GTK_WIDGET(label), "position", &position, nullptr);
            gtk_widget_hide(GTK_WIDGET(label));
        }
        show_question_list(GTK_WINDOW(dialog), GTK_BOX(area), position, shown);
    } else if (!labels.empty()) {
        fit_question(GTK_WINDOW(dialog), within_scroller(area, labels.front()), labels.front());
    }
    // Enter must not delete or overwrite anything: the focus starts on No,
    // not on the text.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO));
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
