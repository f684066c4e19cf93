#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include <boost/optional/optional_io.hpp>

#include "base/dialog_answer.h"
#include "base/gtk_test_support.h"
#include "base/pel_error.h"
#include "base/xml_form.h"
#include "desktop/dialog_buttons.h"
#include "desktop/get_pel_su.h"
#include "desktop/su_dialog.h"
#include "log_capture.h"
#include "main_loop_runner.h"

namespace {

// The form, loaded once from the staged file and kept, as the program keeps
// its forms; the dialog is bound once.
pel::glade_xml_t* su_form() {
    static pel::xml_form_t* form = [] {
        auto* f = new pel::xml_form_t(KAVEX_STAGING_ROOT "/opt/kavex/doc/kavex-pel/su_dialog.glade");
        f->init_form();
        pel::init_su_dialog(f->xml());
        return f;
    }();
    return form->xml();
}

GtkWidget* widget(const char* name) { return su_form()->get(name); }

void set_active(const char* name, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(name)), on); }

// Answers the dialog: choose sudo or su, tick the keep box or not, click OK.
std::function<void(GtkDialog*)> choose(bool sudo, bool keep) {
    return [sudo, keep](GtkDialog*) {
        set_active(sudo ? "sudo_radiobutton" : "su_radiobutton", true);
        set_active("su_save_checkbutton", keep);
        gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
    };
}

void click_cancel(GtkDialog*) { gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button"))); }

const std::string question = "This action needs administrator rights. Which password will you enter?";

std::string label() { return gtk_label_get_text(GTK_LABEL(widget("su_question_label"))); }

bool dialog_up() { return gtk_widget_get_visible(widget("su_dialog")); }

class SuDialog : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        su_form();
        pel::pel_su_cmd.clear();
        // The question that comes after an earlier test's answer is due
        // from the main loop.
        kavex_test::run_pending();
    }
    void TearDown() override { pel::pel_su_cmd.clear(); }
};

} // namespace

// What one question to the dialog came to; `answered` once it came.
struct asked_t {
    bool answered = false;
    pel::su_dialog_answer_t answer;
};

// Asks the dialog and lets the main loop run until the answer came.
asked_t ask_dialog_once(const std::string& what = std::string()) {
    asked_t asked;
    pel::ask_su_dialog(what, [&asked](const pel::su_dialog_answer_t& a) {
        asked.answered = true;
        asked.answer = a;
    });
    kavex_test::run_until([&] { return asked.answered; });
    return asked;
}

// The way root is asked for, from get_pel_su_as; empty until it answered,
// "cancel" for no answer.
struct chosen_t {
    bool answered = false;
    boost::optional<pel::pel_su_t::su_type> type;
};

chosen_t choose_su(bool as_root, const std::string& what = std::string()) {
    chosen_t chosen;
    pel::get_pel_su_as(as_root, what, [&chosen](const boost::optional<pel::pel_su_t::su_type>& t) {
        chosen.answered = true;
        chosen.type = t;
    });
    kavex_test::run_until([&] { return chosen.answered; });
    return chosen;
}

TEST_F(SuDialog, AnswersOfTheDialog) {
    struct case_t {
        const char* what;
        std::function<void(GtkDialog*)> act;
        std::string word;
        bool keep;
    } cases[] = {
        {"sudo", choose(true, false), "sudo", false},
        {"su", choose(false, false), "su", false},
        {"sudo kept", choose(true, true), "sudo", true},
        {"su kept", choose(false, true), "su", true},
        {"cancel", click_cancel, "", false},
        {"window closed", close_window, "", false},
        {"escape", press_escape, "", false},
    };
    for (const auto& c : cases) {
        dialog_answer_t answer(c.act);
        const asked_t asked = ask_dialog_once();
        EXPECT_TRUE(answer.answered()) << c.what;
        EXPECT_TRUE(asked.answered) << c.what;
        EXPECT_EQ(asked.answer.first, c.word) << c.what;
        EXPECT_EQ(asked.answer.second, c.keep) << c.what;
        EXPECT_FALSE(gtk_widget_get_visible(widget("su_dialog"))) << c.what;
    }
}

// Shown without a nested loop: the call returns with the dialog on the
// screen, the main loop runs meanwhile, and everybody who asked with the
// text on the screen while it was open gets the one answer given.
TEST_F(SuDialog, TheDialogHoldsNobodyAndAnswersEveryAsker) {
    std::vector<pel::su_dialog_answer_t> answers;
    for (int i = 0; i < 2; ++i)
        pel::ask_su_dialog("The command run as root will remove \"/h/a\".",
                           [&answers](const pel::su_dialog_answer_t& a) { answers.push_back(a); });
    EXPECT_TRUE(gtk_widget_get_visible(widget("su_dialog")));
    bool ticked = false;
    g_timeout_add(
        1, [](gpointer t) -> gboolean { return *static_cast<bool*>(t) = true, FALSE; }, &ticked);
    ASSERT_TRUE(kavex_test::run_until([&] { return ticked; }));
    EXPECT_TRUE(answers.empty());
    choose(true, true)(GTK_DIALOG(widget("su_dialog")));
    EXPECT_EQ((std::vector<pel::su_dialog_answer_t>{{"sudo", true}, {"sudo", true}}), answers);
    EXPECT_FALSE(gtk_widget_get_visible(widget("su_dialog")));
    // Asked again later, it is shown again for a new answer.
    dialog_answer_t again(click_cancel);
    EXPECT_EQ(pel::su_dialog_answer_t("", false), ask_dialog_once().answer);
}

TEST_F(SuDialog, ButtonsAreBoundToTheDialog) {
    gpointer dialog = widget("su_dialog");
    EXPECT_NE(g_signal_handler_find(widget("su_ok_button"), GSignalMatchType(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA),
                                    0, 0, nullptr, reinterpret_cast<gpointer>(&pel::dialog_ok_clicked), dialog),
              0u);
    EXPECT_NE(g_signal_handler_find(widget("su_cancel_button"),
                                    GSignalMatchType(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA), 0, 0, nullptr,
                                    reinterpret_cast<gpointer>(&pel::dialog_cancel_clicked), dialog),
              0u);
}

TEST_F(SuDialog, ButtonHandlersEndAnyDialog) {
    for (int expected : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}) {
        GtkWidget* dialog = gtk_dialog_new();
        dialog_answer_t answer([expected](GtkDialog* d) {
            if (expected == GTK_RESPONSE_OK)
                pel::dialog_ok_clicked(nullptr, d);
            else
                pel::dialog_cancel_clicked(nullptr, d);
        });
        gtk_widget_show(dialog);
        EXPECT_EQ(gtk_dialog_run(GTK_DIALOG(dialog)), expected);
        gtk_widget_destroy(dialog);
    }
}

TEST_F(SuDialog, AnswerNotKeptIsAskedAgain) {
    kavex_test::log_capture log;
    {
        dialog_answer_t answer(choose(true, false));
        EXPECT_EQ(choose_su(false).type, pel::pel_su_t::sudo);
    }
    EXPECT_EQ(pel::pel_su_cmd, "");
    EXPECT_TRUE(log.has(7, "get su: cmd:sudo save:no"));
    dialog_answer_t again(choose(false, false));
    EXPECT_EQ(choose_su(false).type, pel::pel_su_t::su);
    EXPECT_TRUE(again.answered());
}

// A kept answer is not asked again, but what the command does still is,
// every time, under the question whether to let it run: the kept choice is
// shown and cannot be changed, OK gives it, Cancel declines.
TEST_F(SuDialog, KeptAnswerIsNotAskedAgainButTheTextIs) {
    kavex_test::log_capture log;
    {
        dialog_answer_t answer(choose(false, true));
        EXPECT_EQ(choose_su(false).type, pel::pel_su_t::su);
    }
    EXPECT_EQ(pel::pel_su_cmd, "su");
    EXPECT_TRUE(log.has(7, "get su: cmd:su save:yes"));

    const std::string what = "The command run as root will remove \"/h/b\".";
    const std::string confirm =
        "This action needs administrator rights. Will you let it run? The password asked for is the one chosen below.";
    const struct {
        const char* name;
        std::function<void(GtkDialog*)> act;
        boost::optional<pel::pel_su_t::su_type> type;
    } answers[] = {
        // Were the radios there to change, this would choose sudo.
        {"ok", choose(true, false), pel::pel_su_t::su},
        {"cancel", click_cancel, boost::none},
        {"window closed", close_window, boost::none},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        std::string shown;
        bool choice_open = true, keep_shown = true;
        dialog_answer_t answer([&](GtkDialog* d) {
            shown = label();
            choice_open = gtk_widget_is_sensitive(widget("su_radiobutton")) ||
                          gtk_widget_is_sensitive(widget("sudo_radiobutton"));
            keep_shown = gtk_widget_get_visible(widget("su_save_checkbutton"));
            a.act(d);
        });
        const chosen_t chosen = choose_su(false, what);
        EXPECT_TRUE(answer.answered()) << "the text was not shown";
        EXPECT_EQ(confirm + "\n\n" + what, shown);
        EXPECT_FALSE(choice_open);
        EXPECT_FALSE(keep_shown);
        EXPECT_TRUE(chosen.answered);
        EXPECT_EQ(a.type, chosen.type);
        EXPECT_EQ(pel::pel_su_cmd, "su");
    }
    EXPECT_TRUE(log.has(7, "get su: cmd:su save:no"));
}

// The check box keeps the way root is asked for, not the question, and
// says so.
TEST_F(SuDialog, TheKeepBoxSaysItKeepsTheChoiceOfPassword) {
    std::string words;
    bool shown = false;
    dialog_answer_t answer([&](GtkDialog* d) {
        GtkWidget* keep = widget("su_save_checkbutton");
        words = gtk_button_get_label(GTK_BUTTON(keep));
        shown = gtk_widget_get_visible(keep);
        click_cancel(d);
    });
    EXPECT_TRUE(choose_su(false, "The command run as root will remove \"/h/a\".").answered);
    EXPECT_TRUE(shown);
    EXPECT_EQ("Keep this choice of password (su or sudo) until the program ends", words);
}

TEST_F(SuDialog, CancelReachesTheCaller) {
    for (auto act : {std::function<void(GtkDialog*)>(click_cancel), std::function<void(GtkDialog*)>(close_window)}) {
        dialog_answer_t answer(act);
        const chosen_t chosen = choose_su(false);
        EXPECT_TRUE(chosen.answered);
        EXPECT_FALSE(chosen.type);
        EXPECT_EQ(pel::pel_su_cmd, "");
    }
}

TEST_F(SuDialog, RootIsNotAsked) {
    const std::string what = "The command run as root will remove \"/h/a\".";
    dialog_answer_t unexpected(click_cancel);
    EXPECT_EQ(choose_su(true, what).type, pel::pel_su_t::su);
    if (getuid() == 0) {
        bool answered = false;
        pel::get_pel_su(what, [&answered](const boost::optional<pel::pel_su_t::su_type>& t) {
            answered = true;
            EXPECT_EQ(t, pel::pel_su_t::su);
        });
        EXPECT_TRUE(answered) << "root was made to wait";
    }
    EXPECT_FALSE(unexpected.answered());
}

// The question says what the command run as root does, under the question
// and a blank line; a question without a text shows none of an earlier one.
TEST_F(SuDialog, TheLabelShowsTheQuestionAndTheText) {
    const std::string what =
        "The command run as root will remove \"/home/user/a b\", owned by \"user\" and group "
        "\"user\".";
    const struct {
        std::string what;
        std::string shown;
    } cases[] = {
        {what, question + "\n\n" + what},
        {"", question},
    };
    for (const auto& c : cases) {
        std::string shown;
        dialog_answer_t answer([&shown](GtkDialog* d) {
            shown = label();
            click_cancel(d);
        });
        EXPECT_TRUE(choose_su(false, c.what).answered) << c.what;
        EXPECT_EQ(c.shown, shown);
    }
}

// A long path is wrapped, a name without a blank between its characters:
// the dialog grows down, never wider than the screen, and the whole text
// is there to read.
TEST_F(SuDialog, ALongPathIsWrappedWithinTheScreen) {
    const std::string what = "The command run as root will remove \"/home/user/" + std::string(250, 'n') + "/" +
                             std::string(250, 'm') + "\".";
    int width = 0;
    std::string shown;
    dialog_answer_t answer([&](GtkDialog* d) {
        GtkRequisition wanted;
        gtk_widget_size_request(GTK_WIDGET(d), &wanted);
        width = wanted.width;
        shown = label();
        click_cancel(d);
    });
    EXPECT_TRUE(ask_dialog_once(what).answered);
    EXPECT_GT(width, 0);
    EXPECT_LE(width, gdk_screen_width());
    EXPECT_EQ(question + "\n\n" + what, shown);
}

// An answer is given to the askers of the text it was given to, never to one
// with another text: that one is asked in its turn, with its own text, once
// the dialog is answered, whether by OK, Cancel or closing the window. An
// asker may ask again from its answer; it waits behind those already
// waiting.
TEST_F(SuDialog, AskersWithAnotherTextAreAskedInTurn) {
    const std::string a = "The command run as root will remove \"/h/a\".";
    const std::string b = "The command run as root will remove \"/h/b\".";
    const std::string c = "The command run as root will remove \"/h/c\".";
    const struct {
        const char* what;
        std::function<void(GtkDialog*)> act;
        std::string word;
    } answers[] = {
        {"su", choose(false, false), "su"},
        {"cancel", click_cancel, ""},
        {"window closed", close_window, ""},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.what);
        GtkDialog* dialog = GTK_DIALOG(widget("su_dialog"));
        std::vector<std::string> got;
        auto asker = [&got](const std::string& name) {
            return [&got, name](const pel::su_dialog_answer_t& given) { got.push_back(name + ":" + given.first); };
        };
        pel::ask_su_dialog(a, [&](const pel::su_dialog_answer_t& given) {
            asker("a1")(given);
            pel::ask_su_dialog(c, asker("c"));
        });
        pel::ask_su_dialog(b, asker("b"));
        pel::ask_su_dialog(a, asker("a2"));
        ASSERT_TRUE(dialog_up());
        EXPECT_EQ(question + "\n\n" + a, label());

        answer.act(dialog);
        const std::string& word = answer.word;
        EXPECT_EQ((std::vector<std::string>{"a1:" + word, "a2:" + word}), got);
        ASSERT_TRUE(kavex_test::run_until(dialog_up)) << "b was not asked";
        EXPECT_EQ(question + "\n\n" + b, label());

        choose(true, false)(dialog);
        EXPECT_EQ((std::vector<std::string>{"a1:" + word, "a2:" + word, "b:sudo"}), got);
        ASSERT_TRUE(kavex_test::run_until(dialog_up)) << "c was not asked";
        EXPECT_EQ(question + "\n\n" + c, label());

        click_cancel(dialog);
        EXPECT_EQ((std::vector<std::string>{"a1:" + word, "a2:" + word, "b:sudo", "c:"}), got);
        EXPECT_FALSE(dialog_up());
        kavex_test::run_pending();
        EXPECT_FALSE(dialog_up());
    }
}

// A click answers the one question on the screen: one asked from its answer
// (the root runner asks for its next command so after a cancel), even with
// the same text, is a question of its own, asked once the click is over.
TEST_F(SuDialog, OneClickAnswersOneQuestion) {
    const std::string what = "The command run as root will remove \"/h/a\".";
    const struct {
        const char* what;
        std::function<void(GtkDialog*)> act;
        std::string word;
    } answers[] = {
        {"su", choose(false, false), "su"},
        {"cancel", click_cancel, ""},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.what);
        std::vector<std::string> got;
        pel::ask_su_dialog(what, [&](const pel::su_dialog_answer_t& first) {
            got.push_back("first:" + first.first);
            pel::ask_su_dialog(what,
                               [&got](const pel::su_dialog_answer_t& next) { got.push_back("next:" + next.first); });
        });
        ASSERT_TRUE(kavex_test::run_until(dialog_up));
        answer.act(GTK_DIALOG(widget("su_dialog")));
        EXPECT_EQ(std::vector<std::string>{"first:" + answer.word}, got);
        ASSERT_TRUE(kavex_test::run_until(dialog_up)) << "the next question was not asked";
        EXPECT_EQ(question + "\n\n" + what, label());
        choose(true, false)(GTK_DIALOG(widget("su_dialog")));
        EXPECT_EQ((std::vector<std::string>{"first:" + answer.word, "next:sudo"}), got);
    }
}
