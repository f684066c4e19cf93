// The dialog run as the main program starts it (as root), against the
// stand-in script and agent, driven through its widgets.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include <gdk/gdkkeysyms.h>

#include "base/chooser_user.h"
#include "base/dialog_answer.h"
#include "base/errno_text.h"
#include "dialog_site.h"

using namespace hubsetup_test;

// The script is asked once per key with "-s KEY", in the fixed order port, mode, host, key file,
// and the form shows the results.
TEST(HubsetupDialog, ReadsTheSettingsInOrderAndFillsTheForm) {
    dialog_site_t site;
    // The key's path holds a space, so it must come back as one value.
    const std::string key = site.dir / "server key.pem";
    write_text(key, "key\n");
    site.set("ServerHost", "central.example");
    site.set("PublicKeyFile", key);
    dialog_run_t run(site, {}, [&] {
        EXPECT_STREQ("central.example", gtk_entry_get_text(GTK_ENTRY(w().entry)));
        // Port and mode are not set by this test; 8443 and on are expected.
        EXPECT_EQ(8443, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w().spin)));
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w().checkbutton)));
        // The server settings box vbox3 is editable only while the mode is on.
        EXPECT_TRUE(gtk_widget_get_sensitive(w().vbox3));
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w().filechooser));
        EXPECT_EQ(key, chosen ? chosen : "");
        g_free(chosen);
        // Without -l the login and password fields stay hidden.
        EXPECT_FALSE(gtk_widget_get_visible(w().login_pass_alignment));
        // Switching the mode off makes the server settings read-only.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w().checkbutton), FALSE);
        EXPECT_FALSE(gtk_widget_get_sensitive(w().vbox3));
        click("button1");
    });
    EXPECT_EQ(255, run.wait());
    const std::vector<call_t> calls = site.calls();
    // Exactly four reads, with no apply, since the test ends with Cancel.
    ASSERT_EQ(4u, calls.size());
    const char* keys[] = {"ServerPort", "UseEnterpriseMode", "ServerHost", "PublicKeyFile"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((std::vector<std::string>{"-s", keys[i]}), calls[i].args);
}

// The key file's chooser opens at a real folder: the key's own, the nearest
// one still there, or home; a key that is gone stays the value.
TEST(HubsetupDialog, TheKeyChooserOpensAtARealFolder) {
    // An empty key opens at the site folder; "keys/server.pem" opens at its own "keys"; in
    // "gone/deeper/server.pem" neither folder exists, so it opens at the site folder again while
    // the missing key stays the chosen value.
    const struct {
        const char* key;
        const char* opens_at;
    } cases[] = {{"", ""}, {"keys/server.pem", "keys"}, {"gone/deeper/server.pem", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        dialog_site_t site;
        ASSERT_EQ(0, ::mkdir((site.dir / "keys").c_str(), 0755));
        write_text(site.dir / "keys/server.pem", "key\n");
        // An empty opens_at stands for the site folder itself.
        const std::string key = *c.key ? site.dir / c.key : "";
        const std::string opens_at = *c.opens_at ? site.dir / c.opens_at : site.dir.path();
        site.set("PublicKeyFile", key);
        dialog_run_t run(site, {}, [&] {
            EXPECT_EQ(opens_at, button_opens_at(w().filechooser));
            gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w().filechooser));
            EXPECT_EQ(key, chosen ? chosen : "");
            g_free(chosen);
            click("button1");
        });
        EXPECT_EQ(255, run.wait());
    }
}

TEST(HubsetupDialog, ModeOffAndAPortThatIsNoNumber) {
    // None of these is a port: letters, trailing letters, 99999 above 65535, and empty; each shows
    // 0.
    const char* ports[] = {"abc", "84x3", "99999", ""};
    for (const char* port : ports) {
        SCOPED_TRACE(port);
        dialog_site_t site;
        site.set("ServerPort", port);
        // Anything but the exact "yes" leaves the mode off and the server settings read-only.
        site.set("UseEnterpriseMode", "yes please");
        dialog_run_t run(site, {}, [&] {
            EXPECT_EQ(0, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w().spin)));
            EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w().checkbutton)));
            EXPECT_FALSE(gtk_widget_get_sensitive(w().vbox3));
            click("button1");
        });
        EXPECT_EQ(255, run.wait());
    }
}

// Text the script prints on stderr while reading is shown in a box before the window, yet the
// printed host is still used ("srv").
TEST(HubsetupDialog, ErrorTextOfAReadIsShownAndTheValueStillTaken) {
    dialog_site_t site;
    site.set_raw("ServerHost.err", "host lookup failed\n");
    std::string shown;
    dialog_run_t run(
        site, {},
        [&] {
            EXPECT_EQ(
                "The agent configuration script reported a problem while reading the settings.\n\nhost lookup "
                "failed",
                shown);
            EXPECT_STREQ("srv", gtk_entry_get_text(GTK_ENTRY(w().entry)));
            click("button1");
        },
        [&] {
            // Answers the box shown during the start-up, before the window.
            new dialog_answer_t([&](GtkDialog* d) {
                shown = message_text(d);
                gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
            });
        });
    EXPECT_EQ(255, run.wait());
    // The stderr text is also logged after "error:", without its trailing newline.
    EXPECT_NE(std::string::npos, run.output().find("error:host lookup failed"));
}

struct apply_case_t {
    std::vector<std::string> options;
    const char* address;
    bool mode;
    const char* key;
    std::vector<std::string> expected;
};

// Each value reaches the script as its own argument: an address holding " -k /etc/x" stays one
// argument, quotes and "$(id)" arrive unchanged, and "-k" is passed only when a key is chosen.
TEST(HubsetupDialog, OkHandsEveryValueToTheScriptAsOneArgument) {
    const apply_case_t cases[] = {
        {{}, "srv", true, "/etc/key.pem", {"-e", "yes", "-a", "srv", "-p", "8443", "-r", "-k", "/etc/key.pem"}},
        {{"-d"}, "srv", true, "/etc/key.pem", {"-e", "yes", "-a", "srv", "-p", "8443", "-r", "-k", "/etc/key.pem"}},
        {{}, "h -k /etc/x", false, "", {"-e", "no", "-a", "h -k /etc/x", "-p", "8443", "-r"}},
        {{},
         "a'b\"c $(id) ;",
         true,
         "/tmp/it's key",
         {"-e", "yes", "-a", "a'b\"c $(id) ;", "-p", "8443", "-r", "-k", "/tmp/it's key"}},
    };
    for (const apply_case_t& c : cases) {
        SCOPED_TRACE(c.address);
        dialog_site_t site;
        dialog_run_t run(site, c.options, [&] {
            gtk_entry_set_text(GTK_ENTRY(w().entry), c.address);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w().checkbutton), c.mode);
            if (*c.key)
                gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w().filechooser), c.key);
            click("button2");
        });
        EXPECT_EQ(0, run.wait());
        const std::vector<call_t> applies = site.applies();
        ASSERT_EQ(1u, applies.size());
        EXPECT_EQ(c.expected, applies[0].args);
        // The script runs traced (sh -x) exactly when an option such as -d is given.
        EXPECT_EQ(!c.options.empty(), applies[0].xtrace);
        // A completed OK leaves the "applied" record.
        EXPECT_EQ("applied", left_record());
        if (!c.options.empty()) {
            EXPECT_NE(std::string::npos, run.output().find("debug:run:sh -x " + hubsetup::paths::script() + " -e yes"));
        }
    }
}

// An empty address is refused with a warning before the script is run.
TEST(HubsetupDialog, AnEmptyAddressRunsNothing) {
    dialog_site_t site;
    dialog_run_t run(site, {}, [&] {
        gtk_entry_set_text(GTK_ENTRY(w().entry), "");
        EXPECT_EQ("address is empty!", ok_with_warning());
        click("button1");
    });
    EXPECT_EQ(255, run.wait());
    EXPECT_TRUE(site.applies().empty());
    EXPECT_NE(std::string::npos, run.output().find("error:address is empty!"));
}

TEST(HubsetupDialog, AFailingApplyKeepsTheDialogWithItsReason) {
    const struct {
        const char* status;
        const char* err;
        // The reason shown is the script's stderr without its final newline, or "exit status N"
        // when stderr is empty.
        const char* shown;
    } cases[] = {{"1", "cannot reach the server\n", "cannot reach the server"}, {"3", "", "exit status 3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        dialog_site_t site;
        site.set("apply.status", c.status);
        site.set_raw("apply.err", c.err);
        dialog_run_t run(site, {}, [&] {
            EXPECT_EQ(std::string("The agent configuration script could not apply the settings.\n\n") + c.shown,
                      ok_with_warning());
            click("button1");
        });
        EXPECT_EQ(255, run.wait());
        EXPECT_EQ(1u, site.applies().size());
    }
}

// A script whose end cannot be watched (the wait itself fails: a process
// that ignores SIGCHLD is never left a child to wait for) has not applied
// anything that the dialog could know of.
TEST(HubsetupDialog, AnApplyThatCannotBeWatchedToItsEndKeepsTheDialog) {
    // Ignoring SIGCHLD in the dialog's process makes the wait for the script fail with ECHILD; the
    // default is set back before the check, so Cancel's run is unaffected.
    dialog_site_t site;
    dialog_run_t run(site, {}, [&] {
        ::signal(SIGCHLD, SIG_IGN);
        const std::string text = ok_with_warning();
        ::signal(SIGCHLD, SIG_DFL);
        EXPECT_EQ("The agent configuration script could not apply the settings.\n\n" + pel_utils::errno_text(ECHILD),
                  text);
        click("button1");
    });
    EXPECT_EQ(255, run.wait());
}

TEST(HubsetupDialog, CancelAndClosingTheWindowGive255) {
    enum how_t { button, alt_c, close };
    // SCOPED_TRACE prints the enum's number: 0 button, 1 Alt+C, 2 closing the window.
    for (how_t how : {button, alt_c, close}) {
        SCOPED_TRACE(how);
        dialog_site_t site;
        // Every button of the form can be used.
        site.set("PublicKeyFile", "/etc/kavex/server.pem");
        dialog_run_t run(site, {}, [&] {
            if (how == close) {
                close_window(w().window);
            } else if (how == alt_c) {
                // Cancel's mnemonic, which no other widget of the form shares.
                press_key(GDK_c, GDK_MOD1_MASK);
                // Lets the key press be handled before the callback returns.
                kavex_test::run_pending();
            } else {
                click("button1");
            }
        });
        EXPECT_EQ(255, run.wait());
        EXPECT_TRUE(site.applies().empty());
        // Leaving without OK records "not-applied".
        EXPECT_EQ("not-applied", left_record());
    }
}

TEST(HubsetupDialog, AMissingScriptIsShownAndEndsWith1) {
    dialog_site_t site;
    // With the script gone, nothing can be read: a box names the path and the errno text, and the
    // window must never appear.
    ASSERT_EQ(0, ::unlink(hubsetup::paths::script().c_str()));
    std::string shown;
    dialog_run_t run(
        site, {}, [] { ADD_FAILURE() << "the window was shown"; },
        [&] {
            new dialog_answer_t([&](GtkDialog* d) {
                shown = message_text(d);
                // Checked here: the child ends without returning to the test.
                EXPECT_EQ("The agent configuration script is missing: the settings cannot be read or changed.\n\n" +
                              hubsetup::paths::script() + " - No such file or directory",
                          shown);
                gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
            });
        });
    // That start-up failure ends with 1, not Cancel's 255, and leaves no lock file behind.
    EXPECT_EQ(1, run.wait());
    EXPECT_FALSE(exists_lstat(lock_path));
}

// With -c the stored password is dropped before each apply, including the retry after a failure:
// two drops, two applies.
TEST(HubsetupDialog, DropsThePasswordFirstOnEveryOk) {
    dialog_site_t site;
    site.set("apply.status", "1");
    dialog_run_t run(site, {"-c"}, [&] {
        EXPECT_EQ("The agent configuration script could not apply the settings.\n\nexit status 1", ok_with_warning());
        site.set("apply.status", "0");
        click("button2");
    });
    EXPECT_EQ(0, run.wait());
    EXPECT_EQ((std::vector<std::string>{"drop", "drop"}), site.agent_calls());
    EXPECT_EQ(2u, site.applies().size());
}

// A failed drop stops the OK before the script runs; the reason is the agent's stderr, or "exit
// status N" when that is empty.
TEST(HubsetupDialog, AFailedDropStopsTheApply) {
    const struct {
        const char* status;
        const char* err;
        const char* shown;
    } cases[] = {{"1", "agent is not running\n", "agent is not running"}, {"4", "", "exit status 4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        dialog_site_t site;
        site.set_agent("drop.status", c.status);
        site.set_agent("drop.err", c.err);
        dialog_run_t run(site, {"-c"}, [&] {
            EXPECT_EQ(std::string("The agent could not forget its stored password.\n\n") + c.shown, ok_with_warning());
            click("button1");
        });
        EXPECT_EQ(255, run.wait());
        EXPECT_TRUE(site.applies().empty());
    }
}

// With -l the fields are shown and the password masked; login and password reach only the agent's
// credentials file, not the log, where the agent's "-p" call is logged instead.
TEST(HubsetupDialog, LoginAndPasswordGoToTheAgentAndNowhereElse) {
    dialog_site_t site;
    dialog_run_t run(site, {"-l", "-d"}, [&] {
        EXPECT_TRUE(gtk_widget_get_visible(w().login_pass_alignment));
        EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(w().pass_entry)));
        gtk_entry_set_text(GTK_ENTRY(w().login_entry), "operator7");
        gtk_entry_set_text(GTK_ENTRY(w().pass_entry), "s3cret word");
        click("button2");
    });
    EXPECT_EQ(0, run.wait());
    const std::string credentials = site.agent_dir + "/credentials";
    EXPECT_EQ("operator7\ns3cret word\n", read_text(credentials));
    struct stat st;
    ASSERT_EQ(0, ::stat(credentials.c_str(), &st));
    // 07777 keeps the setuid, setgid and sticky bits in the check, so only plain 0600 passes.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ((std::vector<std::string>{"pass"}), site.agent_calls());
    EXPECT_EQ(1u, site.applies().size());
    const std::string log = run.output();
    EXPECT_NE(std::string::npos, log.find("debug:run:" + hubsetup::paths::agent() + " -p"));
    EXPECT_EQ(std::string::npos, log.find("s3cret"));
    EXPECT_EQ(std::string::npos, log.find("operator7"));
}

TEST(HubsetupDialog, ARejectedLoginKeepsTheDialog) {
    dialog_site_t site;
    site.set_agent("pass.status", "2");
    site.set_agent("pass.err", "login rejected\n");
    dialog_run_t run(site, {"-l"}, [&] {
        gtk_entry_set_text(GTK_ENTRY(w().login_entry), "operator7");
        gtk_entry_set_text(GTK_ENTRY(w().pass_entry), "wrong");
        EXPECT_EQ("The agent did not take the login and password.\n\nlogin rejected", ok_with_warning());
        EXPECT_STREQ("operator7", gtk_entry_get_text(GTK_ENTRY(w().login_entry)));
        EXPECT_STREQ("wrong", gtk_entry_get_text(GTK_ENTRY(w().pass_entry)));
        click("button1");
    });
    EXPECT_EQ(255, run.wait());
    EXPECT_TRUE(site.applies().empty());
}

// With -l but nothing typed, the agent is not called at all and the script still runs once.
TEST(HubsetupDialog, WithoutALoginNoCredentialsAreSent) {
    dialog_site_t site;
    dialog_run_t run(site, {"-l"}, [&] { click("button2"); });
    EXPECT_EQ(0, run.wait());
    EXPECT_TRUE(site.agent_calls().empty());
    EXPECT_EQ(1u, site.applies().size());
}

// A failure's text as a program gave it, however long or odd, is shown
// within the screen, Close in reach; the log keeps it whole.
TEST(HubsetupDialog, AFailuresTextFitsTheScreen) {
    // 2000 short lines, taller than any screen, test the height limit.
    std::string lines;
    for (int i = 0; i < 2000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    const struct {
        const char* what;
        std::string err;
        std::string shown; // the start of the box's reason
    } cases[] = {
        {"one long word", "cannot reach " + std::string(10000, 'a') + "\n", "cannot reach aaaa"},
        {"many lines", lines, "line 0\nline 1\n"},
        {"no UTF-8", "bad \xff\xfe bytes\n", "bad \xef\xbf\xbd\xef\xbf\xbd bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        site.set("apply.status", "1");
        site.set_raw("apply.err", c.err);
        dialog_run_t run(site, {}, [&] {
            bool answered = false;
            dialog_answer_t answer(
                [&](GtkDialog* d) {
                    answered = true;
                    const std::string text = message_text(d);
                    const std::string words = "The agent configuration script could not apply the settings.\n\n";
                    // The box's text starts with the fixed words and the reason, and is cut to at
                    // most 2000 characters beyond the words.
                    EXPECT_EQ(0u, text.find(words + c.shown)) << text;
                    EXPECT_LE(text.size(), words.size() + 2000);
                    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(d));
                    GtkRequisition size;
                    gtk_widget_size_request(GTK_WIDGET(d), &size);
                    EXPECT_LE(size.width, gdk_screen_get_width(screen));
                    // The box's requested size must fit the screen's width and leave 100 pixels of
                    // its height free.
                    EXPECT_LE(size.height, gdk_screen_get_height(screen) - 100);
                    gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
                },
                is_message_dialog);
            click("button2");
            // The box is answered during the OK, which must finish before Cancel is clicked.
            EXPECT_TRUE(ok_done());
            EXPECT_TRUE(answered);
            click("button1");
        });
        EXPECT_EQ(255, run.wait());
        // The whole stderr, without its final newline, is found in the log, however long.
        const std::string logged = c.err.substr(0, c.err.size() - 1);
        EXPECT_NE(std::string::npos, run.output().find(logged));
    }
}
