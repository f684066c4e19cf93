// Line breaks and other control characters: refused in every field at OK,
// with a word, before anything reaches the agent or the script; and left out,
// with a word, when the script prints a value that would not come back
// unchanged through the dialog.
#include <gtest/gtest.h>

#include "dialog_site.h"

using namespace hubsetup_test;

namespace {

void set_entry(GtkWidget* entry, const std::string& text) { gtk_entry_set_text(GTK_ENTRY(entry), text.c_str()); }

const char* const address_word =
    "The server address holds a line break or another control character. Remove it and press OK again.";
const char* const login_word =
    "The login holds a line break or another control character. Remove it and press OK again.";
const char* const password_word =
    "The password holds a line break or another control character. Remove it and press OK again.";
const char* const key_word =
    "The name of the key file holds a line break or another control character. Choose the file again or clear it.";

} // namespace

// Each case starts a fresh site and dialog with -l, so the login fields are shown, and -c; a valid
// login and password are typed first, so only the field under test holds a bad value.
TEST(HubsetupControlCharacters, AreRefusedInEveryFieldBeforeAnythingRuns) {
    const struct {
        const char* what;
        const char* field; // the widget's name
        std::string value;
        const char* word;
    } cases[] = {
        {"address with a line feed", "entry1", "hub.lan\nUseEnterpriseMode=no", address_word},
        {"address with a carriage return", "entry1", "hub.lan\r", address_word},
        {"address with a tab", "entry1", "hub\tlan", address_word},
        {"address with a delete", "entry1", "hub\x7flan", address_word},
        {"address with a next line (U+0085)", "entry1", "hub\xc2\x85lan", address_word},
        {"login with a line feed", "login_entry", "carol\nP@ss", login_word},
        {"password with a line feed", "pass_entry", "real\npw", password_word},
        {"password with an escape", "pass_entry", "real\x1bpw", password_word},
        {"key file with a line feed", "filechooserbutton2", "/etc/kavex/a\nb.pem", key_word},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        dialog_run_t run(site, {"-l", "-c"}, [&] {
            set_entry(w().login_entry, "carol");
            set_entry(w().pass_entry, "realpw");
            // Fields are looked up by widget name; the key file's field is a chooser, not an
            // entry, so its value is set as a filename.
            GtkWidget* field = find(w().window, c.field);
            ASSERT_TRUE(field);
            if (GTK_IS_ENTRY(field))
                set_entry(field, c.value);
            else
                gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(field), c.value.c_str());
            // The warning that OK brings must be the word of the field under test, and no other
            // field's.
            EXPECT_EQ(c.word, ok_with_warning());
            // For an entry, focus goes back to the bad field and its text stays as typed, so the
            // user can remove the character where it is; the chooser gets neither check.
            if (GTK_IS_ENTRY(field)) {
                EXPECT_EQ(field, gtk_window_get_focus(GTK_WINDOW(w().window)));
                EXPECT_EQ(c.value, gtk_entry_get_text(GTK_ENTRY(field)));
            }
            // Cancel ends the run, which the test expects as exit status 255.
            click("button1");
        });
        EXPECT_EQ(255, run.wait());
        // Neither the agent nor the script was called in any case, so the refusal came before
        // either.
        EXPECT_TRUE(site.agent_calls().empty());
        EXPECT_TRUE(site.applies().empty());
        // The same word reaches the log after "error:".
        EXPECT_NE(std::string::npos, run.output().find(std::string("error:") + c.word));
        // The valid password typed in every case never shows up in the log.
        EXPECT_EQ(std::string::npos, run.output().find("realpw"));
    }
}

// Each case stages the script's exact output for one key, trailing newlines included, and checks
// both the box shown while reading and the form that follows.
TEST(HubsetupControlCharacters, AValueReadAtStartThatWouldNotComeBackIsLeftOut) {
    const char* const host = "The server address could not be read.";
    const struct {
        const char* key;
        std::string printed;
        bool left_out;
        const char* unread; // the box's words
    } cases[] = {
        {"ServerHost", "hub.lan\nUseEnterpriseMode=no\n", true, host},
        {"ServerHost", "hub.lan\r\n", true, host},
        {"ServerHost", "hub\xff.lan\n", true, host},
        {"ServerHost", "hub.lan\n\n", false, host},
        {"ServerPort", "84\n43\n", true, "The server port could not be read."},
        {"UseEnterpriseMode", "yes\nno\n", true, "Whether central protection is used could not be read."},
        {"PublicKeyFile", "/etc/kavex/a\nb.pem\n", true, "The server public key file could not be read."},
    };
    for (const auto& c : cases) {
        // Traced as key and printed value, e.g. "ServerPort: 84\n43\n".
        SCOPED_TRACE(c.key + (": " + c.printed));
        dialog_site_t site;
        // set_raw keeps the text byte for byte, unlike set, so embedded and trailing newlines
        // reach the dialog as printed.
        site.set_raw(c.key, c.printed);
        std::vector<std::string> shown;
        dialog_run_t run(
            site, {"-d"},
            [&] {
                // A value left out gives exactly one box: the key's "could not be read" words, a
                // blank line, and why the value was dropped.
                if (c.left_out) {
                    EXPECT_EQ((std::vector<std::string>{std::string(c.unread) + "\n\nThe value of " + c.key +
                                                        " holds a line break or another character that this "
                                                        "dialog cannot show, so it is left out."}),
                              shown);
                } else {
                    // "hub.lan\n\n" is taken as "hub.lan" with no box: only line breaks inside the
                    // value count.
                    EXPECT_TRUE(shown.empty());
                }
                const std::string key = c.key;
                // No case leaves a key file chosen: one that was left out, or never set, shows an
                // empty chooser.
                gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w().filechooser));
                EXPECT_EQ(nullptr, chosen);
                g_free(chosen);
                // The host reads "" when left out, "hub.lan" when kept, and "srv" in the cases
                // about other keys.
                EXPECT_STREQ(key == "ServerHost" ? (c.left_out ? "" : "hub.lan") : "srv",
                             gtk_entry_get_text(GTK_ENTRY(w().entry)));
                // A port left out shows 0; otherwise 8443 is expected.
                EXPECT_EQ(key == "ServerPort" ? 0 : 8443, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w().spin)));
                // The mode box is on unless UseEnterpriseMode itself was left out.
                EXPECT_EQ(key != "UseEnterpriseMode", gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w().checkbutton)));
                click("button1");
            },
            [&] {
                // The box comes while the settings are read, before the
                // user can edit them.
                new dialog_answer_t(
                    [&](GtkDialog* d) {
                        shown.push_back(message_text(d));
                        gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
                    },
                    is_message_dialog);
            });
        // Cancel was clicked, so every case ends with 255.
        EXPECT_EQ(255, run.wait());
        if (c.left_out) {
            // The dropped value is also logged after "error:".
            EXPECT_NE(std::string::npos, run.output().find("error:The value of " + std::string(c.key)));
        }
    }
}
