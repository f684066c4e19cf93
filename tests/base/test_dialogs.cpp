/*
 * Tests the dialog helpers in pel_utils: the blocking question boxes, the string prompt, the
 * warning shown without waiting, the asynchronous question and the text view setter. A blocking
 * call is driven by a dialog_answer_t, built first with the action to take on the box, because the
 * call returns only once the box is answered. Afterwards answered() confirms that the action ran,
 * and no_dialog_left() that the box is gone. A non-blocking call returns with the box on screen;
 * the test finds the box with shown_window, acts on it and pumps events until the outcome arrives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/dialog_answer.h"
#include "base/dialogs.h"
#include "desktop/string_dialog.h"
#include "base/gtk_test_support.h"

namespace {

// One way of answering a question box: act answers it, def is the default passed to the call, and
// expected is the answer the call should return.
struct answer_case_t {
    const char* what;
    std::function<void(GtkDialog*)> act;
    bool def;
    bool expected;
};

std::vector<answer_case_t> question_answers() {
    auto ok = [](GtkDialog* d) { EXPECT_TRUE(click_button(d, "gtk-ok")); };
    auto cancel = [](GtkDialog* d) { EXPECT_TRUE(click_button(d, "gtk-cancel")); };
    // OK and Cancel are paired with the opposite default, so a button that fell back to the
    // default would fail; closing the window and pressing Escape give the default back, with one
    // case for each value.
    return {
        {"OK", ok, false, true},
        {"Cancel", cancel, true, false},
        {"window closed, default true", close_window, true, true},
        {"window closed, default false", close_window, false, false},
        {"Escape, default true", press_escape, true, true},
        {"Escape, default false", press_escape, false, false},
    };
}

// A shown toplevel for the dialogs to be transient for; each test destroys it at its end.
GtkWindow* make_parent() {
    GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(parent);
    return GTK_WINDOW(parent);
}

std::string string_property(gpointer object, const char* name) {
    gchar* value = nullptr;
    // A string property comes back as a fresh copy or as null, so the copy is freed here and null
    // reads as empty.
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

GtkMessageType message_type(GtkDialog* d) {
    GtkMessageType type;
    g_object_get(d, "message-type", &type, nullptr);
    return type;
}

TEST(Dialogs, AskDialogAnswers) {
    REQUIRE_GTK();
    GtkWindow* parent = make_parent();
    // The percent signs check that the text is shown as given and never used as a format.
    const std::string text = "Remove 100% of %s files?";
    for (const answer_case_t& c : question_answers()) {
        SCOPED_TRACE(c.what);
        dialog_answer_t answer([&](GtkDialog* d) {
            ASSERT_TRUE(GTK_IS_MESSAGE_DIALOG(d));
            EXPECT_EQ(text, string_property(d, "text"));
            EXPECT_EQ(GTK_MESSAGE_WARNING, message_type(d));
            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d)));
            EXPECT_EQ(parent, gtk_window_get_transient_for(GTK_WINDOW(d)));
            c.act(d);
        });
        // The checks inside the action run on the box while this call blocks.
        EXPECT_EQ(c.expected, pel_utils::ask_dialog(text, c.def, parent));
        EXPECT_TRUE(answer.answered());
        EXPECT_TRUE(no_dialog_left());
    }
    gtk_widget_destroy(GTK_WIDGET(parent));
}

TEST(Dialogs, AskDialogWithoutParent) {
    REQUIRE_GTK();
    dialog_answer_t answer([](GtkDialog* d) {
        EXPECT_EQ(nullptr, gtk_window_get_transient_for(GTK_WINDOW(d)));
        EXPECT_TRUE(click_button(d, "gtk-ok"));
    });
    EXPECT_TRUE(pel_utils::ask_dialog("Go on?", false, nullptr));
}

TEST(Dialogs, AskDialogExtShowsTitleAndLongText) {
    REQUIRE_GTK();
    GtkWindow* parent = make_parent();
    std::string text;
    // Two hundred lines make a text longer than a plain box holds; the box is expected to keep a
    // 430 by 270 default size and to put the text in exactly one scrolled window.
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + " of 100% text\n";
    for (const answer_case_t& c : question_answers()) {
        SCOPED_TRACE(c.what);
        dialog_answer_t answer([&](GtkDialog* d) {
            EXPECT_EQ("Licence", std::string(gtk_window_get_title(GTK_WINDOW(d))));
            gint width = 0, height = 0;
            gtk_window_get_default_size(GTK_WINDOW(d), &width, &height);
            EXPECT_EQ(430, width);
            EXPECT_EQ(270, height);
            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d)));
            EXPECT_EQ(parent, gtk_window_get_transient_for(GTK_WINDOW(d)));
            const std::vector<std::string> labels = label_texts(GTK_WIDGET(d));
            EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "Licence"));
            EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), text));
            std::vector<GtkWidget*> scrolled;
            find_widgets(
                GTK_WIDGET(d), [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); }, scrolled);
            EXPECT_EQ(1u, scrolled.size());
            c.act(d);
        });
        EXPECT_EQ(c.expected, pel_utils::ask_dialog_ext("Licence", text, c.def, parent));
        EXPECT_TRUE(answer.answered());
        EXPECT_TRUE(no_dialog_left());
    }
    gtk_widget_destroy(GTK_WIDGET(parent));
}

GtkEntry* the_entry(GtkDialog* d) {
    std::vector<GtkWidget*> entries;
    find_widgets(
        GTK_WIDGET(d), [](GtkWidget* w) { return GTK_IS_ENTRY(w); }, entries);
    // Exactly one entry is expected; null is returned when there is none, so that the caller's
    // ASSERT_NE stops the case.
    EXPECT_EQ(1u, entries.size());
    return entries.empty() ? nullptr : GTK_ENTRY(entries.front());
}

TEST(Dialogs, StringDialogAnswers) {
    REQUIRE_GTK();
    GtkWindow* parent = make_parent();
    struct string_case_t {
        const char* what;
        bool hidden;
        std::function<void(GtkDialog*, GtkEntry*)> act;
        std::string expected;
    } cases[] = {
        {"preset text, OK", false, [](GtkDialog* d, GtkEntry*) { EXPECT_TRUE(click_button(d, "gtk-ok")); },
         "proxy-user"},
        {"typed, OK", true,
         [](GtkDialog* d, GtkEntry* e) {
             // The typed text holds a format sign, which must come back unchanged.
             gtk_entry_set_text(e, "s3cret %s");
             EXPECT_TRUE(click_button(d, "gtk-ok"));
         },
         "s3cret %s"},
        {"typed, Enter", true,
         [](GtkDialog*, GtkEntry* e) {
             gtk_entry_set_text(e, "typed");
             // Activating the entry must act as OK and give back the typed text.
             gtk_widget_activate(GTK_WIDGET(e));
         },
         "typed"},
        {"typed, Cancel", false,
         [](GtkDialog* d, GtkEntry* e) {
             gtk_entry_set_text(e, "typed");
             // Cancel and closing the window both give an empty string, even when text was typed.
             EXPECT_TRUE(click_button(d, "gtk-cancel"));
         },
         ""},
        {"window closed", false, [](GtkDialog* d, GtkEntry*) { close_window(d); }, ""},
    };
    for (const string_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_answer_t answer([&](GtkDialog* d) {
            EXPECT_EQ("Password", std::string(gtk_window_get_title(GTK_WINDOW(d))));
            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d)));
            EXPECT_EQ(parent, gtk_window_get_transient_for(GTK_WINDOW(d)));
            const std::vector<std::string> labels = label_texts(GTK_WIDGET(d));
            EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "Password"));
            GtkEntry* entry = the_entry(d);
            ASSERT_NE(nullptr, entry);
            EXPECT_EQ("proxy-user", std::string(gtk_entry_get_text(entry)));
            // The entry starts with the preset text, and its visibility is the opposite of the
            // hidden flag passed to string_dialog.
            EXPECT_EQ(!c.hidden, bool(gtk_entry_get_visibility(entry)));
            c.act(d, entry);
        });
        EXPECT_EQ(c.expected, pel_utils::string_dialog(parent, "Password", "proxy-user", c.hidden));
        EXPECT_TRUE(answer.answered());
        EXPECT_TRUE(no_dialog_left());
    }
    gtk_widget_destroy(GTK_WIDGET(parent));
}

// Shown from a job of the queue or at start-up: the call returns with the
// box on the screen, and the box goes however it is closed.
TEST(Dialogs, WarningShowsTextUnderProductTitleAndReturnsAtOnce) {
    REQUIRE_GTK();
    const std::string text = "Please check installation, no such files:\n/opt/kavex/kavexd (100%s)";
    const struct {
        const char* what;
        std::function<void(GtkDialog*)> close;
    } closes[] = {
        {"Close", [](GtkDialog* d) { EXPECT_TRUE(click_button(d, "gtk-close")); }},
        {"window closed", close_window},
        {"Escape", press_escape},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.what);
        // show_warning returns before the box is answered, so the box is found among the shown
        // windows and closed afterwards.
        pel_utils::show_warning(text);
        GtkWidget* shown = shown_window(is_message_dialog);
        ASSERT_NE(nullptr, shown);
        GtkDialog* d = GTK_DIALOG(shown);
        EXPECT_EQ("Kavex for Linux", std::string(gtk_window_get_title(GTK_WINDOW(d))));
        EXPECT_EQ(text, string_property(d, "text"));
        EXPECT_EQ(GTK_MESSAGE_ERROR, message_type(d));
        // The warning has no parent and stays in the taskbar and pager, with the product name as
        // its title and the error message type.
        EXPECT_EQ(nullptr, gtk_window_get_transient_for(GTK_WINDOW(d)));
        EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(d)));
        EXPECT_FALSE(gtk_window_get_skip_pager_hint(GTK_WINDOW(d)));
        c.close(d);
        // The box may go only once events run, so they are pumped before the check that none is
        // left.
        pump_events();
        EXPECT_TRUE(no_dialog_left());
    }
}

// The question a job asks: the call returns at once, and the answer reaches
// the callback as ask_dialog would have returned it, with the box gone.
TEST(Dialogs, AskDialogAsyncAnswersThroughItsCallback) {
    REQUIRE_GTK();
    GtkWindow* parent = make_parent();
    const std::string text = "Have unporcessed scannings, begin scanning?";
    for (const answer_case_t& c : question_answers()) {
        SCOPED_TRACE(c.what);
        std::vector<bool> answers;
        bool box_gone_first = false;
        pel_utils::ask_dialog_async(text, c.def, parent, [&](bool yes) {
            answers.push_back(yes);
            // Recorded inside the callback because the box must already be gone when the answer
            // arrives.
            box_gone_first = shown_window(is_message_dialog) == nullptr;
        });
        // Nothing may be answered before the box is acted on, since the call returns at once.
        EXPECT_TRUE(answers.empty());
        GtkWidget* shown = shown_window(is_message_dialog);
        ASSERT_NE(nullptr, shown);
        GtkDialog* d = GTK_DIALOG(shown);
        EXPECT_EQ(text, string_property(d, "text"));
        EXPECT_EQ(GTK_MESSAGE_WARNING, message_type(d));
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d)));
        EXPECT_EQ(parent, gtk_window_get_transient_for(GTK_WINDOW(d)));
        c.act(d);
        pump_events();
        // Exactly one answer is expected, equal to what ask_dialog returns for the same action and
        // default.
        EXPECT_EQ(std::vector<bool>{c.expected}, answers);
        EXPECT_TRUE(box_gone_first);
        EXPECT_TRUE(no_dialog_left());
    }
    gtk_widget_destroy(GTK_WIDGET(parent));
}

// A question whose box goes unanswered (destroyed with its parent) is
// answered once, as closed.
TEST(Dialogs, AskDialogAsyncDestroyedUnansweredCountsAsClosed) {
    REQUIRE_GTK();
    for (bool def : {true, false}) {
        std::vector<bool> answers;
        pel_utils::ask_dialog_async("Go on?", def, nullptr, [&](bool yes) { answers.push_back(yes); });
        GtkWidget* shown = shown_window(is_message_dialog);
        ASSERT_NE(nullptr, shown);
        // Destroying the box without answering must count as closing it: one answer, equal to the
        // default, for each default.
        gtk_widget_destroy(shown);
        pump_events();
        EXPECT_EQ(std::vector<bool>{def}, answers);
    }
}

TEST(Dialogs, TextViewContentsReplaced) {
    REQUIRE_GTK();
    GtkWidget* view = gtk_text_view_new();
    // The view is sunk and owned here, so that it can be destroyed and then released at the end.
    g_object_ref_sink(view);
    // The texts cover several lines, an empty text, and non-ASCII bytes with a percent sign; each
    // must read back exactly, which shows that the old contents are replaced rather than added to.
    const char* texts[] = {"first\nsecond", "", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 100%"};
    for (const char* t : texts) {
        pel_utils::text_view_set_text(GTK_TEXT_VIEW(view), t);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // TRUE includes hidden characters, so the whole buffer is compared.
        gchar* got = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
        EXPECT_EQ(std::string(t), got);
        g_free(got);
    }
    gtk_widget_destroy(view);
    g_object_unref(view);
}

} // namespace
