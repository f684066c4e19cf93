#include "desktop/su_dialog.h"

#include <syslog.h>

#include <exception>
#include <vector>

#include <gtk/gtk.h>

#include "base/glade_xml.h"
#include "base/gtk_thread_check.h"
#include "base/pel_error.h"
#include "desktop/dialog_buttons.h"
#include "log/pel_log.h"

namespace pel {

namespace {

typedef boost::function<void(const su_dialog_answer_t&)> answered_t;

const glade_xml_t* su_form = nullptr;
// Those waiting for the answer of the dialog on the screen.
std::vector<answered_t> askers;
// The question as the form has it, and what it is about now.
std::string question;
std::string detail;

void show_detail() {
    if (!su_form)
        return;
    GtkLabel* label = GTK_LABEL(su_form->get("su_question_label"));
    if (question.empty())
        question = gtk_label_get_text(label);
    gtk_label_set_text(label, detail.empty() ? question.c_str() : (question + "\n\n" + detail).c_str());
}

void su_dialog_response(GtkDialog* dialog, gint response, gpointer) {
    gtk_widget_hide(GTK_WIDGET(dialog));
    su_dialog_answer_t answer;
    if (response == GTK_RESPONSE_OK) {
        answer.second = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(su_form->get("su_save_checkbutton")));
        const bool sudo = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(su_form->get("sudo_radiobutton")));
        answer.first = sudo ? "sudo" : "su";
    }
    // Taken first: an asker may ask again at once.
    std::vector<answered_t> answered;
    answered.swap(askers);
    for (const answered_t& a : answered) {
        // A GTK handler: nothing may leave it.
        try {
            a(answer);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "su dialog: " << e.what());
        }
    }
}

// The window's close button and Escape: the dialog stays for the next
// question, and the close counts as no answer.
gboolean su_dialog_deleted(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    return TRUE;
}

// A question asked before the main window appeared (one of a start) comes
// back on top of it: the window shown after it would cover it.
gboolean main_window_mapped(GtkWidget*, GdkEvent*, gpointer dialog) {
    if (!askers.empty())
        gtk_window_present(GTK_WINDOW(dialog));
    return FALSE;
}

} // namespace

void init_su_dialog(const glade_xml_t* form) {
    GtkWidget* dialog = form->get("su_dialog");
    g_signal_connect(form->get("su_ok_button"), "clicked", G_CALLBACK(dialog_ok_clicked), dialog);
    g_signal_connect(form->get("su_cancel_button"), "clicked", G_CALLBACK(dialog_cancel_clicked), dialog);
    g_signal_connect(dialog, "response", G_CALLBACK(su_dialog_response), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(su_dialog_deleted), nullptr);
    // The main form's own window, where the dialog is on that form.
    try {
        g_signal_connect(form->get("window1"), "map-event", G_CALLBACK(main_window_mapped), dialog);
    } catch (const std::exception&) {
    }
    su_form = form;
    show_detail();
}

void set_su_dialog_detail(const std::string& text) {
    PEL_ASSERT_GTK_THREAD();
    detail = text;
    show_detail();
}

void ask_su_dialog(const answered_t& answered) {
    PEL_ASSERT_GTK_THREAD();
    if (!su_form)
        throw pel_error_t("", "su_dialog is not set up");
    GtkWidget* dialog = su_form->get("su_dialog");
    askers.push_back(answered);
    if (askers.size() == 1)
        PEL_LOG(LOG_INFO, "question asked: su or sudo");
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace pel
