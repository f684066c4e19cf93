#include "desktop/su_dialog.h"

#include <syslog.h>

#include <deque>
#include <exception>
#include <vector>

#include <gtk/gtk.h>
#include <libintl.h>

#include "base/glade_xml.h"
#include "base/gtk_thread_check.h"
#include "base/pel_error.h"
#include "desktop/dialog_buttons.h"
#include "desktop/held_tooltips.h"
#include "desktop/question_fit.h"
#include "log/pel_log.h"

namespace pel {

namespace {

typedef boost::function<void(const su_dialog_answer_t&)> answered_t;

struct asker_t {
    std::string what;
    // The way root is asked for that the person kept; empty when it is
    // asked.
    std::string kept;
    answered_t answered;

    bool asks_as(const asker_t& other) const { return what == other.what && kept == other.kept; }
};

const glade_xml_t* su_form = nullptr;
// Those waiting for an answer, in the order they asked: the ones with the
// text on the screen get its answer, the others wait for theirs.
std::deque<asker_t> askers;
// Whether the dialog is up for a question, and the question it shows.
bool on_screen = false;
asker_t shown;
// The next question is put on the screen from the main loop once an answer
// has been handed out (see su_dialog_response); 0 when none is due.
guint next_due = 0;
// The question as the form has it.
std::string question;

// Puts the asker's question into the dialog, and the dialog within the
// screen.
void show_question(const asker_t& asker) {
    GtkLabel* label = GTK_LABEL(su_form->get("su_question_label"));
    if (question.empty())
        question = gtk_label_get_text(label);
    const std::string asked =
        asker.kept.empty() ? question
                           : std::string(gettext("This action needs administrator rights. Will you let it run? The "
                                                 "password asked for is the one chosen below."));
    gtk_label_set_text(label, asker.what.empty() ? asked.c_str() : (asked + "\n\n" + asker.what).c_str());
    // A kept choice is shown, not asked.
    GtkWidget* su = su_form->get("su_radiobutton");
    GtkWidget* sudo = su_form->get("sudo_radiobutton");
    if (!asker.kept.empty())
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(asker.kept == "sudo" ? sudo : su), TRUE);
    gtk_widget_set_sensitive(su, asker.kept.empty());
    gtk_widget_set_sensitive(sudo, asker.kept.empty());
    gtk_widget_set_visible(su_form->get("su_save_checkbutton"), asker.kept.empty());
    fit_question(GTK_WINDOW(su_form->get("su_dialog")), su_form->get("su_question_scrolledwindow"), label);
}

// Puts the first waiting asker's question on the screen.
void show_next() {
    if (on_screen || next_due || askers.empty())
        return;
    GtkWidget* dialog = su_form->get("su_dialog");
    shown = askers.front();
    show_question(shown);
    on_screen = true;
    PEL_LOG(LOG_INFO, "question asked: su or sudo");
    hold_tooltips(gtk_window_get_screen(GTK_WINDOW(dialog)));
    // Nothing has the focus until the dialog is mapped, which then gives it
    // to its first widget past the text: whatever a person clicked for the
    // question before, Return answers this one only through a button they
    // moved to.
    gtk_window_set_focus(GTK_WINDOW(dialog), nullptr);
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
    release_tooltips();
    su_dialog_answer_t answer;
    if (response == GTK_RESPONSE_OK && !shown.kept.empty()) {
        answer.first = shown.kept;
    } else if (response == GTK_RESPONSE_OK) {
        answer.second = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(su_form->get("su_save_checkbutton")));
        const bool sudo = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(su_form->get("sudo_radiobutton")));
        answer.first = sudo ? "sudo" : "su";
    }
    // The answer is to the text that was on the screen, and to nothing else.
    // Taken first: an asker may ask again at once.
    std::vector<answered_t> answered;
    std::deque<asker_t> waiting;
    for (const asker_t& a : askers) {
        if (a.asks_as(shown))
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

void ask_su_dialog(const std::string& what, const answered_t& answered) { ask_su_dialog(what, "", answered); }

void ask_su_dialog(const std::string& what, const std::string& kept, const answered_t& answered) {
    PEL_ASSERT_GTK_THREAD();
    if (!su_form)
        throw pel_error_t("", "su_dialog is not set up");
    // The widgets are there before anybody waits for them.
    for (const char* name : {"su_dialog", "su_question_label", "su_question_scrolledwindow", "su_radiobutton",
                             "sudo_radiobutton", "su_save_checkbutton"})
        su_form->get(name);
    askers.push_back(asker_t{what, kept, answered});
    show_next();
}

} // namespace pel
