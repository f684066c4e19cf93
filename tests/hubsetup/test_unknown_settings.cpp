// OK writes only what the person set or what the script printed: a setting
// that could not be read (its read passed its bound or was killed, its value
// was left out or empty), and a field that cannot go as it is, are refused
// with a box naming the field, before anything reaches the agent or the
// script, until the person gives a value.
#include <gtest/gtest.h>

#include "dialog_site.h"

using namespace hubsetup_test;

namespace {

const char* const bound_variable = "KAVEX_TEST_HUBSETUP_BOUND_MS";

// What each refusal says.
const char* const mode_word =
    "Whether to use central protection could not be read. Set \"Use central protection server\" and press OK again.";
const char* const address_word = "address is empty!";
const char* const port_word = "The server port must be a whole number from 1 to 65535. Enter it and press OK again.";
const char* const key_word =
    "The public key file could not be read. Choose the file again, or press Clear for none, and press OK again.";
const char* const key_name_word =
    "The name of the key file is not UTF-8 text, so it could not be read back. Rename the file or choose another "
    "one.";

// What the boxes of the reads at start say.
const char* const port_unread = "The server port could not be read.";
const char* const mode_unread = "Whether central protection is used could not be read.";
const char* const host_unread = "The server address could not be read.";
const char* const key_unread = "The server public key file could not be read.";

typedef std::function<void(const dialog_site_t&)> site_step_t;

std::string key_path(const dialog_site_t& site) { return site.dir / "server.pem"; }
std::string odd_key_path(const dialog_site_t& site) { return site.dir / "server\xff.pem"; }

void set_text(const char* field, const char* text) { gtk_entry_set_text(GTK_ENTRY(find(w().window, field)), text); }

// The person picks a file in the chooser's own dialog.
void choose_key(const std::string& path) {
    ASSERT_TRUE(gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w().filechooser), path.c_str()));
    g_signal_emit_by_name(w().filechooser, "file-set");
}

// One refused OK: its box, the field that then has the keyboard, and what the
// person gives there.
struct refusal_t {
    const char* word;
    const char* field;
    site_step_t give;
};

const refusal_t mode_refused = {mode_word, "checkbutton1", [](const dialog_site_t&) { click("checkbutton1"); }};
const refusal_t address_refused = {address_word, "entry1",
                                   [](const dialog_site_t&) { set_text("entry1", "new.host"); }};
const refusal_t port_refused = {port_word, "spinbutton1",
                                [](const dialog_site_t&) { set_text("spinbutton1", "9000"); }};
const refusal_t key_cleared = {key_word, "filechooserbutton2", [](const dialog_site_t&) { click("key_clear_button"); }};
const refusal_t key_chosen = {key_word, "filechooserbutton2",
                              [](const dialog_site_t& site) { choose_key(key_path(site)); }};

// The boxes that come while the settings are read are closed as they come,
// their texts kept; the refusals after are the test's own.
std::vector<std::string>& start_boxes() {
    static std::vector<std::string> texts;
    return texts;
}
gboolean close_start_boxes(gpointer) {
    if (hubsetup::phase != hubsetup::phase_reading)
        return FALSE;
    if (GtkWidget* box = shown_window(is_message_dialog)) {
        start_boxes().push_back(message_text(GTK_DIALOG(box)));
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
    }
    return TRUE;
}

// The processes of a hanging read are killed as soon as it hangs.
const dialog_site_t* killed_site = nullptr;
gboolean kill_hanging_read(gpointer) {
    if (!killed_site->hanging())
        return TRUE;
    for (pid_t pid : killed_site->hung())
        ::kill(pid, SIGKILL);
    return FALSE;
}

} // namespace

TEST(HubsetupUnknownSettings, OkRefusesWhatNobodyGaveUntilThePersonGivesIt) {
    enum read_end_t { ends, bounded, killed };
    const struct {
        const char* what;
        site_step_t arrange; // before the dialog starts
        read_end_t read_end;
        std::vector<std::string> start_boxes;
        site_step_t edit; // what the person does before the first OK
        std::vector<refusal_t> refusals;
        std::function<std::vector<std::string>(const dialog_site_t&)> applied;
    } cases[] = {
        {"every read hangs",
         [](const dialog_site_t& site) {
             write_text(key_path(site), "key\n");
             site.set("PublicKeyFile", key_path(site));
             for (const char* key : {"ServerPort", "UseEnterpriseMode", "ServerHost", "PublicKeyFile"})
                 site.set(std::string(key) + ".hang", "600");
         },
         bounded,
         {port_unread, mode_unread, host_unread, key_unread},
         {},
         {mode_refused, address_refused, port_refused, key_cleared},
         [](const dialog_site_t&) {
             return std::vector<std::string>{"-e", "yes", "-a", "new.host", "-p", "9000", "-r"};
         }},
        {"the key file's read is killed",
         [](const dialog_site_t& site) {
             write_text(key_path(site), "key\n");
             site.set("PublicKeyFile", key_path(site));
             site.set("PublicKeyFile.hang", "600");
         },
         killed,
         {key_unread},
         {},
         {key_chosen},
         [](const dialog_site_t& site) {
             return std::vector<std::string>{"-e", "yes", "-a", "srv", "-p", "8443", "-r", "-k", key_path(site)};
         }},
        {"every value is left out",
         [](const dialog_site_t& site) {
             write_text(key_path(site), "key\n");
             site.set_raw("ServerPort", "8443\r\n");
             site.set_raw("UseEnterpriseMode", "yes\r\n");
             site.set_raw("ServerHost", "srv\r\n");
             site.set_raw("PublicKeyFile", odd_key_path(site) + "\n");
         },
         ends,
         {port_unread, mode_unread, host_unread, key_unread},
         {},
         {mode_refused, address_refused, port_refused, key_chosen},
         [](const dialog_site_t& site) {
             return std::vector<std::string>{"-e", "yes", "-a", "new.host", "-p", "9000", "-r", "-k", key_path(site)};
         }},
        {"the mode is empty",
         [](const dialog_site_t& site) { site.set("UseEnterpriseMode", ""); },
         ends,
         {},
         {},
         {mode_refused},
         [](const dialog_site_t&) { return std::vector<std::string>{"-e", "yes", "-a", "srv", "-p", "8443", "-r"}; }},
        {"fields emptied, and a key file whose name is not UTF-8",
         [](const dialog_site_t& site) { write_text(odd_key_path(site), "key\n"); },
         ends,
         {},
         [](const dialog_site_t& site) {
             set_text("entry1", "");
             set_text("spinbutton1", "");
             choose_key(odd_key_path(site));
         },
         {address_refused,
          port_refused,
          {key_name_word, "filechooserbutton2", [](const dialog_site_t&) { click("key_clear_button"); }}},
         [](const dialog_site_t&) {
             return std::vector<std::string>{"-e", "yes", "-a", "new.host", "-p", "9000", "-r"};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        c.arrange(site);
        dialog_run_t run(
            site, {"-l", "-c"},
            [&] {
                ASSERT_EQ(c.start_boxes.size(), start_boxes().size());
                for (std::size_t i = 0; i < c.start_boxes.size(); ++i) {
                    // Each box says which setting could not be read, and why.
                    const std::string why =
                        start_boxes()[i].substr(std::min(start_boxes()[i].size(), c.start_boxes[i].size()));
                    EXPECT_EQ(c.start_boxes[i], start_boxes()[i].substr(0, c.start_boxes[i].size()));
                    if (c.read_end == bounded) {
                        EXPECT_EQ("\n\ndid not finish within 3 seconds and was stopped", why);
                    } else if (c.read_end == killed) {
                        EXPECT_EQ("\n\nkilled by signal 9", why);
                    } else {
                        EXPECT_EQ(0u, why.find("\n\nThe value of ")) << why;
                    }
                }
                // The person's own OK gets the full bounds.
                unsetenv(bound_variable);
                set_text("login_entry", "carol");
                set_text("pass_entry", "pw");
                if (c.edit)
                    c.edit(site);
                for (const refusal_t& r : c.refusals) {
                    SCOPED_TRACE(r.word);
                    // The chooser tells of a file it was given only later.
                    kavex_test::run_pending();
                    EXPECT_EQ(r.word, ok_with_warning());
                    EXPECT_TRUE(has_keyboard(find(w().window, r.field))) << r.field;
                    // Nothing ran.
                    EXPECT_TRUE(site.agent_calls().empty());
                    EXPECT_TRUE(site.applies().empty());
                    r.give(site);
                }
                kavex_test::run_pending();
                click("button2");
            },
            [&] {
                if (c.read_end == bounded)
                    setenv(bound_variable, "3000", 1);
                if (c.read_end == killed) {
                    killed_site = &site;
                    g_timeout_add(10, kill_hanging_read, nullptr);
                }
                g_timeout_add(10, close_start_boxes, nullptr);
            });
        EXPECT_EQ(0, run.wait());
        EXPECT_EQ((std::vector<std::string>{"drop", "pass"}), site.agent_calls());
        const std::vector<call_t> applies = site.applies();
        EXPECT_EQ(1u, applies.size());
        if (!applies.empty()) {
            EXPECT_EQ(c.applied(site), applies.back().args);
        }
        for (const refusal_t& r : c.refusals)
            EXPECT_NE(std::string::npos, run.output().find(std::string("error:") + r.word));
    }
}
