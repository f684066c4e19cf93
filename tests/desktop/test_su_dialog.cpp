#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "base/dialog_answer.h"
#include "base/gtk_test_support.h"
#include "base/pel_error.h"
#include "base/xml_form.h"
#include "desktop/dialog_buttons.h"
#include "desktop/get_pel_su.h"
#include "desktop/su_dialog.h"
#include "log_capture.h"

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

class SuDialog : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        su_form();
        pel::pel_su_cmd.clear();
    }
    void TearDown() override { pel::pel_su_cmd.clear(); }
};

} // namespace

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
        const auto result = pel::run_su_dialog();
        EXPECT_TRUE(answer.answered()) << c.what;
        EXPECT_EQ(result.first, c.word) << c.what;
        EXPECT_EQ(result.second, c.keep) << c.what;
        EXPECT_FALSE(gtk_widget_get_visible(widget("su_dialog"))) << c.what;
    }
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
        EXPECT_EQ(pel::get_pel_su(false), pel::pel_su_t::sudo);
    }
    EXPECT_EQ(pel::pel_su_cmd, "");
    EXPECT_TRUE(log.has(7, "get su: cmd:sudo save:no"));
    dialog_answer_t again(choose(false, false));
    EXPECT_EQ(pel::get_pel_su(false), pel::pel_su_t::su);
    EXPECT_TRUE(again.answered());
}

TEST_F(SuDialog, KeptAnswerIsNotAskedAgain) {
    kavex_test::log_capture log;
    {
        dialog_answer_t answer(choose(false, true));
        EXPECT_EQ(pel::get_pel_su(false), pel::pel_su_t::su);
    }
    EXPECT_EQ(pel::pel_su_cmd, "su");
    EXPECT_TRUE(log.has(7, "get su: cmd:su save:yes"));

    // Were the dialog shown again, this would cancel it and the call would
    // throw.
    dialog_answer_t unexpected(click_cancel);
    EXPECT_EQ(pel::get_pel_su(false), pel::pel_su_t::su);
    EXPECT_FALSE(unexpected.answered());
    EXPECT_TRUE(log.has(7, "get su: cmd:su save:no"));
}

TEST_F(SuDialog, CancelReachesTheCaller) {
    for (auto act : {std::function<void(GtkDialog*)>(click_cancel), std::function<void(GtkDialog*)>(close_window)}) {
        dialog_answer_t answer(act);
        try {
            pel::get_pel_su(false);
            ADD_FAILURE() << "no cancel";
        } catch (const pel::pel_su_t::cancel& e) {
            EXPECT_STREQ(e.what(), "password canceled");
        }
        EXPECT_EQ(pel::pel_su_cmd, "");
    }
}

TEST_F(SuDialog, RootIsNotAsked) {
    dialog_answer_t unexpected(click_cancel);
    EXPECT_EQ(pel::get_pel_su(true), pel::pel_su_t::su);
    if (getuid() == 0) {
        EXPECT_EQ(pel::get_pel_su(), pel::pel_su_t::su);
    }
    EXPECT_FALSE(unexpected.answered());
}
