// The key file's chooser shows what OK sends: a key file that no longer
// exists is named as missing (the chooser itself shows none), and Clear
// takes any key file away.
#include <gtest/gtest.h>

#include "dialog_site.h"

using namespace hubsetup_test;

TEST(HubsetupKeyFile, TheChooserShowsWhatOkSends) {
    const struct {
        const char* what;
        const char* key; // under the test's directory; "" for none
        bool exists;
        bool clear;
        bool sent;
    } cases[] = {
        {"a key that is gone", "gone/server.pem", false, false, true},
        {"a key that is gone, cleared", "gone/server.pem", false, true, false},
        {"a key that is there", "server.pem", true, false, true},
        {"a key that is there, cleared", "server.pem", true, true, false},
        {"no key", "", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        const std::string key = *c.key ? site.dir / c.key : "";
        if (c.exists)
            write_text(key, "key\n");
        site.set("PublicKeyFile", key);
        dialog_run_t run(site, {}, [&] {
            GtkWidget* missing = find(w().window, "key_missing_box");
            GtkWidget* label = find(w().window, "key_missing_label");
            GtkWidget* clear = find(w().window, "key_clear_button");
            ASSERT_TRUE(missing && label && clear);
            // The chooser tells of the file it was given only later.
            kavex_test::run_pending();
            EXPECT_EQ(!key.empty() && !c.exists, gtk_widget_get_visible(missing));
            if (!key.empty() && !c.exists) {
                EXPECT_EQ("This key file no longer exists:\n" + key, gtk_label_get_text(GTK_LABEL(label)));
            }
            EXPECT_EQ(!key.empty(), gtk_widget_is_sensitive(clear));
            if (c.clear) {
                click("key_clear_button");
                kavex_test::run_pending();
                EXPECT_FALSE(gtk_widget_get_visible(missing));
                EXPECT_FALSE(gtk_widget_is_sensitive(clear));
            }
            click("button2");
        });
        EXPECT_EQ(0, run.wait());
        const std::vector<call_t> applies = site.applies();
        ASSERT_EQ(1u, applies.size());
        std::vector<std::string> expected = {"-e", "yes", "-a", "srv", "-p", "8443", "-r"};
        if (c.sent)
            expected.insert(expected.end(), {"-k", key});
        EXPECT_EQ(expected, applies[0].args);
    }
}
