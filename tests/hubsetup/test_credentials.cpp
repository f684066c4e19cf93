// The login and password a person typed: every OK hands them to the agent
// after the drop of the stored password, they stay in their fields through
// any failure, and the agent holds them after the OK that succeeds.
#include <gtest/gtest.h>

#include "dialog_site.h"

using namespace hubsetup_test;

namespace {

void set_entry(GtkWidget* entry, const char* text) { gtk_entry_set_text(GTK_ENTRY(entry), text); }

std::string entry_text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

} // namespace

TEST(HubsetupCredentials, StayInTheirFieldsUntilAnApplySucceeds) {
    typedef std::function<void(const dialog_site_t&)> step_t;
    const struct {
        const char* what;
        std::vector<std::string> options;
        // In the dialog: what makes the first OK fail, and what the user
        // mends before the second.
        step_t fail, mend;
        const char* shown;
        std::vector<std::string> agent_calls;
        std::size_t applies;
    } cases[] = {
        {"the script cannot reach the server",
         {"-l", "-c"},
         [](const dialog_site_t& s) {
             s.set("apply.status", "1");
             s.set_raw("apply.err", "cannot reach the server\n");
         },
         [](const dialog_site_t& s) { s.set("apply.status", "0"); },
         "cannot reach the server",
         {"drop", "pass", "drop", "pass"},
         2},
        {"the script fails, no drop",
         {"-l"},
         [](const dialog_site_t& s) { s.set("apply.status", "3"); },
         [](const dialog_site_t& s) { s.set("apply.status", "0"); },
         "exit status 3",
         {"pass", "pass"},
         2},
        {"the address is empty",
         {"-l", "-c"},
         [](const dialog_site_t&) { set_entry(w().entry, ""); },
         [](const dialog_site_t&) { set_entry(w().entry, "srv"); },
         "address is empty!",
         {"drop", "pass"},
         1},
        {"the agent rejects the login",
         {"-l", "-c"},
         [](const dialog_site_t& s) {
             s.set_agent("pass.status", "2");
             s.set_agent("pass.err", "login rejected\n");
         },
         [](const dialog_site_t& s) { s.set_agent("pass.status", "0"); },
         "login rejected",
         {"drop", "pass", "drop", "pass"},
         1},
        {"the agent cannot drop the password",
         {"-l", "-c"},
         [](const dialog_site_t& s) {
             s.set_agent("drop.status", "1");
             s.set_agent("drop.err", "agent is not running\n");
         },
         [](const dialog_site_t& s) { s.set_agent("drop.status", "0"); },
         "agent is not running",
         {"drop", "drop", "pass"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        dialog_run_t run(site, c.options, [&] {
            set_entry(w().login_entry, "carol");
            set_entry(w().pass_entry, "pw one");
            c.fail(site);
            const std::string shown = ok_with_warning();
            EXPECT_NE(std::string::npos, shown.find(c.shown)) << shown;
            // What a person sees after the failure: what they typed.
            EXPECT_EQ("carol", entry_text(w().login_entry));
            EXPECT_EQ("pw one", entry_text(w().pass_entry));
            EXPECT_TRUE(gtk_widget_is_sensitive(w().login_entry));
            EXPECT_TRUE(gtk_widget_is_sensitive(find(w().window, "button2")));
            c.mend(site);
            click("button2");
        });
        EXPECT_EQ(0, run.wait());
        EXPECT_EQ(c.agent_calls, site.agent_calls());
        EXPECT_EQ("carol\npw one\n", read_text(site.agent_dir + "/credentials"));
        EXPECT_EQ(c.applies, site.applies().size());
        EXPECT_EQ(std::string::npos, run.output().find("pw one"));
    }
}
