// The editable form of the page, on a small form of its own.
#include <gtest/gtest.h>

#include "windows/es_settings/es_tarvi_settings_view.h"
#include "page_site.h"
#include "base/chooser_user.h"

using namespace es_test;

namespace {

// Every run of the stand-in script that was not a read, as one line.
std::vector<std::string> applies(const page_site_t& site) {
    std::vector<std::string> out;
    std::string call;
    bool open = false;
    for (const std::string& line : lines(read_text(site.script_dir + "/record"))) {
        if (line == "call") {
            call.clear();
            open = true;
        } else if (line == "end") {
            if (open && call.rfind("-s ", 0) != 0)
                out.push_back(call);
            open = false;
        } else {
            call += (call.empty() ? "" : " ") + line;
        }
    }
    return out;
}

} // namespace

TEST(EsTarviPage, ShowsTheScriptsSettingsAndAppliesOnlyEdits) {
    run_page_test({"--status", "2", "0"}, [](const page_site_t& site, agent_test::agent_site_t&) {
        const std::string key = site.dir / "server.pem";
        write_text(key, "key\n");
        site.set_script("PublicKeyFile", key);
        const pel::glade_xml_t form = load_form("es_tarvi_page.glade");
        pel::es_settings::es_tarvi_settings_view_t page(form);
        page.show();
        page.update_view();
        EXPECT_TRUE(gtk_widget_get_visible(form.get("alignment9")));
        // The script's values come once it has run, beside the loop.
        ASSERT_TRUE(kavex_test::run_until([&] { return page.get_es_address() == "central.example"; }));
        EXPECT_EQ(8443u, page.get_es_port());
        EXPECT_EQ(key, page.get_es_pubkey());
        EXPECT_EQ("Central protection mode is not activated", label(form, "tarvi_es_connection_status"));
        EXPECT_EQ("gtk-no", stock(form.get("tarvi_es_status_image")));

        // Nothing edited: Apply runs nothing.
        page.apply();
        EXPECT_TRUE(applies(site).empty());

        gtk_entry_set_text(GTK_ENTRY(form.get("entry1")), "new host; id");
        EXPECT_TRUE(sensitive(form, "apply_button"));
        page.apply();
        const std::vector<std::string> applied = {"-e yes -a new host; id -p 8443 -r -k " + key};
        EXPECT_TRUE(kavex_test::run_until([&] { return applies(site) == applied; }));
        // Applied: the script stores the values as its run ends.
        EXPECT_TRUE(
            kavex_test::run_until([&] { return read_text(site.script_dir + "/ServerHost") == "new host; id\n"; }));

        // Cancel puts the script's values back.
        gtk_entry_set_text(GTK_ENTRY(form.get("entry1")), "typed");
        page.cancel();
        EXPECT_TRUE(kavex_test::run_until([&] { return page.get_es_address() == "new host; id"; }));
    });
}

TEST(EsTarviPage, AFailedApplyIsJournalled) {
    run_page_test({}, [](const page_site_t& site, agent_test::agent_site_t&) {
        site.set_script("apply.status", "1");
        write_text(site.script_dir + "/apply.err", "server refused\n");
        const pel::glade_xml_t form = load_form("es_tarvi_page.glade");
        pel::es_settings::es_tarvi_settings_view_t page(form);
        page.show();
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(form.get("spinbutton1")), 9000);
        page.apply();
        EXPECT_TRUE(kavex_test::run_until(
            [] { return journalled(pel::notify::errors, "Couldn't modify agent settings: server refused\n"); }));
    });
}

// The key file's chooser opens at the key's folder, or at home while the
// script knows no key.
TEST(EsTarviPage, TheKeyChooserOpensAtARealFolder) {
    for (const bool with_key : {false, true}) {
        SCOPED_TRACE(with_key ? "a key" : "no key");
        run_page_test({}, [&](const page_site_t& site, agent_test::agent_site_t&) {
            const std::string key = site.dir / "keys/server.pem";
            if (with_key) {
                std::filesystem::create_directories(site.dir / "keys");
                write_text(key, "key\n");
                site.set_script("PublicKeyFile", key);
            }
            const pel::glade_xml_t form = load_form("es_tarvi_page.glade");
            pel::es_settings::es_tarvi_settings_view_t page(form);
            page.show();
            // Once the script's values are in.
            ASSERT_TRUE(kavex_test::run_until([&] { return page.get_es_address() == "central.example"; }));
            kavex_test::run_pending();
            EXPECT_EQ(with_key ? site.dir / "keys" : site.home,
                      button_opens_at(form.get("tarvi_es_pubkey_filechooser")));
        });
    }
}
