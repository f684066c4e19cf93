// The dialog from the keyboard: once the window can be used the keyboard is
// on its first control, and after a run that OK started fails it is back on
// OK, or on the field that a refusing box named; the next key works there.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include "base/dialog_answer.h"
#include "dialog_site.h"

using namespace hubsetup_test;

TEST(HubsetupKeyboard, TheKeysGoWhereThePersonLeftOff) {
    typedef std::function<void(const dialog_site_t&)> site_step_t;
    const auto nothing = [](const dialog_site_t&) {};
    const auto press_ok = [](const dialog_site_t&) { ok_with_warning(); };
    const auto mode_off = [](const dialog_site_t&) {
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w().checkbutton)));
        click("button1");
    };
    const struct {
        const char* what;
        std::vector<std::string> options;
        site_step_t arrange; // before the dialog starts
        bool start_box;      // a box comes while the settings are read
        site_step_t act;     // in the dialog, up to the moment looked at
        const char* focus;   // what then has the keyboard
        guint key;           // the key then pressed
        site_step_t after;   // what it did, in the dialog
        int status;
        std::size_t applies;
    } cases[] = {
        {"the window opens", {}, nothing, false, nothing, "checkbutton1", GDK_space, mode_off, 255, 0},
        {"a value is left out at start",
         {},
         [](const dialog_site_t& s) { s.set_raw("ServerPort", "8443\r\n"); },
         true,
         nothing,
         "checkbutton1",
         GDK_space,
         mode_off,
         255,
         0},
        {"the apply fails",
         {},
         [](const dialog_site_t& s) { s.set("apply.status", "1"); },
         false,
         press_ok,
         "button2",
         GDK_space,
         nothing,
         0,
         2},
        {"the agent rejects the login",
         {"-l"},
         [](const dialog_site_t& s) { s.set_agent("pass.status", "2"); },
         false,
         [](const dialog_site_t&) {
             gtk_entry_set_text(GTK_ENTRY(w().login_entry), "carol");
             ok_with_warning();
         },
         "button2",
         GDK_space,
         nothing,
         0,
         1},
        {"the agent cannot drop the password",
         {"-c"},
         [](const dialog_site_t& s) { s.set_agent("drop.status", "1"); },
         false,
         press_ok,
         "button2",
         GDK_space,
         nothing,
         0,
         1},
        {"OK refuses an empty address",
         {},
         nothing,
         false,
         [](const dialog_site_t&) {
             gtk_entry_set_text(GTK_ENTRY(w().entry), "");
             ok_with_warning();
         },
         "entry1",
         GDK_h,
         [](const dialog_site_t&) {
             EXPECT_STREQ("h", gtk_entry_get_text(GTK_ENTRY(w().entry)));
             click("button2");
         },
         0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        c.arrange(site);
        dialog_run_t run(
            site, c.options,
            [&] {
                c.act(site);
                EXPECT_TRUE(has_keyboard(find(w().window, c.focus))) << c.focus;
                // What failed is mended: the key that presses OK again now
                // ends the dialog.
                for (const char* file : {"apply.status", "pass.status", "drop.status"}) {
                    ::unlink((site.script_dir + "/" + file).c_str());
                    ::unlink((site.agent_dir + "/" + file).c_str());
                }
                press_key(c.key);
                c.after(site);
            },
            [&] {
                if (c.start_box)
                    new dialog_answer_t([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CLOSE); },
                                        is_message_dialog);
            });
        EXPECT_EQ(c.status, run.wait());
        EXPECT_EQ(c.applies, site.applies().size());
    }
}
