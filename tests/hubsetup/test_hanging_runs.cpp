// Runs of the script or the agent program that do not end: the window stays
// usable meanwhile, Cancel, closing the window (or a SIGTERM) end the dialog
// and stop the run as a whole with nothing after it, and a run past its bound
// is stopped and told as a failure, after which the user can try again.
#include <gtest/gtest.h>

#include "dialog_site.h"

using namespace hubsetup_test;

namespace {

// Where a run hangs: a file of the stand-in script's or agent's state.
struct hang_t {
    bool agent;
    const char* file;
};

void arrange(const dialog_site_t& site, const hang_t& hang) {
    if (hang.agent)
        site.set_agent(hang.file, "600");
    else
        site.set(hang.file, "600");
}

void mend(const dialog_site_t& site, const hang_t& hang) {
    ::unlink(((hang.agent ? site.agent_dir : site.script_dir) + "/" + hang.file).c_str());
}

bool all_gone(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids)
        if (!gone(pid))
            return false;
    return true;
}

const char* const bound_variable = "KAVEX_TEST_HUBSETUP_BOUND_MS";

} // namespace

TEST(HubsetupHangingRuns, CancelAndClosingTheWindowStopTheRunAndEndTheDialog) {
    enum end_t { cancel, close, terminate };
    const struct {
        const char* what;
        hang_t hang;
        end_t end;
        std::vector<std::string> agent_calls;
        // What the dialog leaves for the program: a script stopped half-way
        // may have stored some of the settings.
        const char* left;
    } cases[] = {
        {"a read at start, Cancel", {false, "ServerHost.hang"}, cancel, {}, "not-applied"},
        {"a read at start, window closed", {false, "ServerPort.hang"}, close, {}, "not-applied"},
        {"the apply, Cancel", {false, "apply.hang"}, cancel, {"drop", "pass"}, "unknown"},
        {"the apply, window closed", {false, "apply.hang"}, close, {"drop", "pass"}, "unknown"},
        {"the apply, SIGTERM to the dialog", {false, "apply.hang"}, terminate, {"drop", "pass"}, "unknown"},
        {"the agent's drop, Cancel", {true, "drop.hang"}, cancel, {"drop"}, "not-applied"},
        {"the agent's login, window closed", {true, "pass.hang"}, close, {"drop", "pass"}, "not-applied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        arrange(site, c.hang);
        const bool at_start = std::string(c.hang.file).find("Server") == 0;
        dialog_run_t run(
            site, {"-l", "-c"},
            [&] {
                if (!at_start) {
                    gtk_entry_set_text(GTK_ENTRY(w().entry), "new.host");
                    gtk_entry_set_text(GTK_ENTRY(w().login_entry), "carol");
                    gtk_entry_set_text(GTK_ENTRY(w().pass_entry), "pw");
                    click("button2");
                }
                ASSERT_TRUE(kavex_test::run_until([&] { return site.hanging(); }));
                // What a person sees meanwhile: what runs, OK and the fields
                // waiting, Cancel ready.
                GtkWidget* progress = find(w().window, "run_progress");
                ASSERT_TRUE(progress);
                EXPECT_TRUE(gtk_widget_get_visible(progress));
                EXPECT_FALSE(gtk_widget_is_sensitive(find(w().window, "button2")));
                EXPECT_FALSE(gtk_widget_is_sensitive(w().entry));
                EXPECT_TRUE(gtk_widget_is_sensitive(find(w().window, "button1")));
                if (c.end == close)
                    close_window(w().window);
                else if (c.end == terminate)
                    ::kill(::getpid(), SIGTERM);
                else
                    click("button1");
            },
            {}, at_start ? when_shown : when_editing);
        EXPECT_EQ(255, run.wait());
        EXPECT_EQ(c.left, left_record());
        const std::vector<pid_t> hung = site.hung();
        EXPECT_FALSE(hung.empty());
        EXPECT_TRUE(kavex_test::eventually([&] { return all_gone(hung); })) << "a process of the run outlived it";
        EXPECT_EQ(c.agent_calls, site.agent_calls());
        // Nothing was applied.
        EXPECT_EQ("srv\n", read_text(site.script_dir + "/ServerHost"));
    }
}

TEST(HubsetupHangingRuns, ARunPastItsBoundIsStoppedAndToldAndTheUserTriesAgain) {
    const struct {
        const char* what;
        hang_t hang;
        const char* failed; // what the box says did not happen
        std::vector<std::string> agent_calls;
        std::size_t applies;
    } cases[] = {
        {"the apply",
         {false, "apply.hang"},
         "The agent configuration script could not apply the settings.",
         {"drop", "drop"},
         2},
        {"the agent's drop",
         {true, "drop.hang"},
         "The agent could not forget its stored password.",
         {"drop", "drop"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        arrange(site, c.hang);
        dialog_run_t run(
            site, {"-c"},
            [&] {
                gtk_entry_set_text(GTK_ENTRY(w().entry), "new.host");
                EXPECT_EQ(std::string(c.failed) + "\n\ndid not finish within 4 seconds and was stopped",
                          ok_with_warning());
                const std::vector<pid_t> hung = site.hung();
                EXPECT_TRUE(kavex_test::run_until([&] { return all_gone(hung); }))
                    << "a process of the run outlived it";
                EXPECT_STREQ("new.host", gtk_entry_get_text(GTK_ENTRY(w().entry)));
                mend(site, c.hang);
                click("button2");
            },
            [] { setenv(bound_variable, "4000", 1); });
        EXPECT_EQ(0, run.wait());
        EXPECT_EQ(c.agent_calls, site.agent_calls());
        EXPECT_EQ(c.applies, site.applies().size());
        EXPECT_EQ("new.host\n", read_text(site.script_dir + "/ServerHost"));
    }
}

TEST(HubsetupHangingRuns, AReadPastItsBoundIsToldAndTheOthersStillRead) {
    dialog_site_t site;
    site.set("ServerHost.hang", "600");
    std::string shown;
    dialog_run_t run(
        site, {},
        [&] {
            EXPECT_EQ("The server address could not be read.\n\ndid not finish within 4 seconds and was stopped",
                      shown);
            EXPECT_STREQ("", gtk_entry_get_text(GTK_ENTRY(w().entry)));
            EXPECT_EQ(8443, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w().spin)));
            EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w().checkbutton)));
            click("button1");
        },
        [&] {
            setenv(bound_variable, "4000", 1);
            new dialog_answer_t(
                [&](GtkDialog* d) {
                    shown = message_text(d);
                    gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
                },
                is_message_dialog);
        });
    EXPECT_EQ(255, run.wait());
    const std::vector<pid_t> hung = site.hung();
    EXPECT_TRUE(kavex_test::eventually([&] { return all_gone(hung); }));
    const std::vector<call_t> calls = site.calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"-s", "PublicKeyFile"}), calls[3].args);
}

// A signal ends the dialog even while an error box is open: nobody has to
// close the box first.
TEST(HubsetupHangingRuns, ASigtermWhileAnErrorBoxIsOpenEndsTheDialog) {
    dialog_site_t site;
    arrange(site, {false, "apply.hang"});
    bool box_shown = false;
    dialog_run_t run(
        site, {},
        [&] {
            gtk_entry_set_text(GTK_ENTRY(w().entry), "new.host");
            dialog_answer_t answer(
                [&](GtkDialog*) {
                    box_shown = true;
                    ::kill(::getpid(), SIGTERM);
                },
                is_message_dialog);
            click("button2");
            ok_done();
            EXPECT_TRUE(box_shown) << "no error box";
        },
        [] { setenv(bound_variable, "4000", 1); });
    EXPECT_EQ(255, run.wait());
    // The apply passed its bound and was stopped: what it stored is not known.
    EXPECT_EQ("unknown", left_record());
    EXPECT_EQ("srv\n", read_text(site.script_dir + "/ServerHost"));
}
