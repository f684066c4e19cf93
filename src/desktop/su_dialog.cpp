#include "desktop/su_dialog.h"

#include <syslog.h>

#include <deque>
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

struct asker_t {
    std::string what;
    answered_t answered;
};

const glade_xml_t* su_form = nullptr;
// Those waiting for an answer, in the order they asked: the ones with the
// text on the screen get its answer, the others wait for theirs.
std::deque<asker_t> askers;
// Whether the dialog is up for a question, and the text it shows.
bool on_screen = false;
std::string shown;
// The next question is put on the screen from the main loop once an answer
// has been handed out (see su_dialog_response); 0 when none is due.
guint next_due = 0;
// The question as the form has it.
std::string question;

void show_text(const std::string& what) {
    GtkLabel* label = GTK_LABEL(su_form->get("su_question_label"));
    if (question.empty())
        question = gtk_label_get_text(label);
    gtk_label_set_text(label, what.empty() ? question.c_str() : (question + "\n\n" + what).c_str());
}

// Puts the first waiting asker's question on the screen.
void show_next() {
    if (on_screen || next_due || askers.empty())
        return;
    GtkWidget* dialog = su_form->get("su_dialog");
    shown = askers.front().what;
    show_text(shown);
    on_screen = true;
    PEL_LOG(LOG_INFO, "question asked: su or sudo");
    gtk_window_present(GTK_WINDOW(dialog));
}

gboolean show_next_when_due(gpointer) {
    next_due = 0;
    try {
        show_next();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "su dialog: " << e.what());
    }
    return FALSE;
}

void su_dialog_response(GtkDialog* dialog, gint response, gpointer) {
    // A button's click gives its response twice (its own handler, and the
    // dialog's for its action widgets): the second, like any response while
    // no question is up, answers nothing.
    if (!on_screen)
        return;
    gtk_widget_hide(GTK_WIDGET(dialog));
    su_dialog_answer_t answer;
    if (response == GTK_RESPONSE_OK) {
        answer.second = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(su_form->get("su_save_checkbutton")));
        const bool sudo = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(su_form->get("sudo_radiobutton")));
        answer.first = sudo ? "sudo" : "su";
    }
    // The answer is to the text that was on the screen, and to nothing else.
    // Taken first: an asker may ask again at once.
    std::vector<answered_t> answered;
    std::deque<asker_t> waiting;
    for (const asker_t& a : askers) {
        if (a.what == shown)
            answered.push_back(a.answered);
        else
            waiting.push_back(a);
    }
    askers.swap(waiting);
    on_screen = false;
    // The next question comes up only after this click is over, so that
    // nothing of this one answers it, whoever asks meanwhile.
    next_due = g_idle_add(show_next_when_due, nullptr);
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
    if (on_screen)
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
    // A name too long for a line is broken between its characters (the
    // form's wrap mode), with no hyphen added there: a dash that is not in
    // the name must not be read as part of it.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(GTK_LABEL(form->get("su_question_label")), attributes);
    pango_attr_list_unref(attributes);
    su_form = form;
}

void ask_su_dialog(const std::string& what, const answered_t& answered) {
    PEL_ASSERT_GTK_THREAD();
    if (!su_form)
        throw pel_error_t("", "su_dialog is not set up");
    // The widgets are there before anybody waits for them.
    su_form->get("su_dialog");
    su_form->get("su_question_label");
    askers.push_back(asker_t{what, answered});
    show_next();
}

} // namespace pel
