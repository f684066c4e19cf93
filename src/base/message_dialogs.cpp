#include <syslog.h>

#include <libintl.h>

#include "base/dialogs.h"
#include "base/name_views.h"
#include "log/pel_log.h"

namespace pel_utils {

namespace {

bool answer_of(gint response, bool def) {
    if (response == GTK_RESPONSE_OK)
        return true;
    if (response == GTK_RESPONSE_CANCEL)
        return false;
    return def;
}

// What a question shown without a nested loop still has to do once it is
// answered; lives as long as its dialog.
struct pending_question_t {
    bool def;
    answer_t answered;
    bool done = false;
};

void question_response(GtkDialog* dialog, gint response, gpointer data) {
    pending_question_t* question = static_cast<pending_question_t*>(data);
    if (question->done)
        return;
    question->done = true;
    PEL_LOG(LOG_INFO, "question answered: " << (answer_of(response, question->def) ? "yes" : "no"));
    // Taken before the dialog goes, and the question with it.
    const answer_t answered = question->answered;
    const bool answer = answer_of(response, question->def);
    // Gone before the answer is acted on: a handler that opens the next
    // question must not find this one still on the screen.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    answered(answer);
}

// A dialog destroyed unanswered (its parent went) counts as closed, as the
// nested loop's GTK_RESPONSE_NONE did.
void question_destroyed(GtkWidget*, gpointer data) {
    pending_question_t* question = static_cast<pending_question_t*>(data);
    if (!question->done) {
        question->done = true;
        question->answered(question->def);
    }
}

void delete_question(gpointer data, GClosure*) { delete static_cast<pending_question_t*>(data); }

void warning_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// A question may name a file, and a long name has no spaces to break at:
// its lines break wherever they must, so that the box stays within the
// screen.
GtkWidget* question_box(const std::string& text, GtkWindow* parent) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK_CANCEL,
                                               "%s", text.c_str());
    GList* labels =
        gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))));
    for (GList* l = labels; l; l = l->next)
        if (GTK_IS_LABEL(l->data))
            wrap_anywhere(GTK_WIDGET(l->data));
    g_list_free(labels);
    return dialog;
}

} // namespace

void show_warning(const std::string& text) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_CLOSE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), gettext("Kavex for Linux"));
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // Closing it, by its button, the window's close or Escape, is all there
    // is to it; the main loop goes on meanwhile.
    g_signal_connect(dialog, "response", G_CALLBACK(warning_response), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
    // What the person was shown, for whoever reads the log after.
    PEL_LOG(LOG_INFO, "box shown: " << text);
}

void ask_dialog_async(const std::string& text, bool def, GtkWindow* parent, const answer_t& answered) {
    GtkWidget* dialog = question_box(text, parent);
    pending_question_t* question = new pending_question_t{def, answered};
    g_signal_connect(dialog, "response", G_CALLBACK(question_response), question);
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(question_destroyed), question, &delete_question,
                          GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    PEL_LOG(LOG_INFO, "question asked: " << text);
}

bool ask_dialog(const std::string& text, bool def, GtkWindow* parent) {
    GtkWidget* dialog = question_box(text, parent);
    PEL_LOG(LOG_INFO, "question asked: " << text);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    PEL_LOG(LOG_INFO, "question answered: " << (answer_of(response, def) ? "yes" : "no"));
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
    PEL_LOG(LOG_INFO, "question asked: " << title);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    PEL_LOG(LOG_INFO, "question answered: " << (answer_of(response, def) ? "yes" : "no"));
    return answer_of(response, def);
}

void text_view_set_text(GtkTextView* view, const std::string& text) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(view), text.c_str(), static_cast<gint>(text.size()));
}

} // namespace pel_utils
