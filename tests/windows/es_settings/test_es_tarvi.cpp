// The editable form of the page, on a small form of its own.
#include <gtest/gtest.h>

#include <memory>

#include "windows/es_settings/es_tarvi_settings_view.h"
#include "page_site.h"
#include "base/chooser_user.h"
#include "base/dialog_answer.h"
#include "log_capture.h"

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
        ASSERT_TRUE(kavex_test::run_until([&] { return page.get_es_address() == "central.example"; }));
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

namespace {

// One Apply of the page: what the person pastes into the address first
// (nothing: the fields as the row before left them), the script's answer,
// and then the script's runs, the box and the address.
struct apply_row_t {
    const char* name;
    const char* pasted;
    int script_status;
    const char* script_error;
    std::vector<std::string> runs;
    std::string box;
    std::string journal;
    std::string address;
};

// Pastes `text` over the address, as the person does from another program.
void paste_address(GtkWidget* entry, const std::string& text) {
    gtk_clipboard_set_text(gtk_widget_get_clipboard(entry, GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    g_signal_emit_by_name(entry, "paste-clipboard");
    EXPECT_TRUE(kavex_test::run_until([&] { return gtk_entry_get_text(GTK_ENTRY(entry)) == text; }));
}

} // namespace

// The fields are checked before the script runs: a line break or another
// control character is named in a box, the field gets the focus and keeps
// what the person pasted. A run that fails says why in a box and the journal
// and keeps the edits, which the next Apply sends again; one that goes
// through leaves the fields as applied and says nothing.
TEST(EsTarviPage, AnApplyIsCheckedFirstAndKeepsTheEditsUntilTheScriptTookThem) {
    run_page_test({}, [](const page_site_t& site, agent_test::agent_site_t&) {
        const pel::glade_xml_t form = load_form("es_tarvi_page.glade");
        pel::es_settings::es_tarvi_settings_view_t page(form);
        gtk_widget_show(form.get("tarvi_window"));
        page.show();
        ASSERT_TRUE(kavex_test::run_until([&] { return page.get_es_address() == "central.example"; }));
        GtkWidget* entry = form.get("entry1");
        const std::string control =
            "The server address holds a line break or another control character. Remove it and press Apply again.";
        const std::string applied = "-e yes -a central2.example -p 8443 -r";
        const std::vector<apply_row_t> rows = {
            {"a line break pasted into the address",
             "central2.example\nid",
             0,
             "",
             {},
             control,
             "",
             "central2.example\nid"},
            {"a carriage return pasted into the address",
             "central2.example\r-k /tmp/key",
             0,
             "",
             {},
             control,
             "",
             "central2.example\r-k /tmp/key"},
            {"a failing run",
             "central2.example",
             1,
             "server refused\n",
             {applied},
             "Couldn't modify agent settings: server refused",
             "Couldn't modify agent settings: server refused\n",
             "central2.example"},
            {"the edits kept, applied again, failing without a word",
             nullptr,
             3,
             "",
             {applied},
             "Couldn't modify agent settings: the agent configuration script ended with status 3",
             "Couldn't modify agent settings: the agent configuration script ended with status 3",
             "central2.example"},
            {"the edits kept, applied again, going through", nullptr, 0, "", {applied}, "", "", "central2.example"},
            {"nothing edited since", nullptr, 0, "", {}, "", "", "central2.example"},
        };
        std::vector<std::string> runs;
        for (const apply_row_t& row : rows) {
            SCOPED_TRACE(row.name);
            site.set_script("apply.status", std::to_string(row.script_status));
            write_text(site.script_dir + "/apply.err", row.script_error);
            if (row.pasted)
                paste_address(entry, row.pasted);
            kavex_test::log_capture log(LOG_INFO);
            std::unique_ptr<message_answer_t> box;
            if (!row.box.empty())
                box.reset(new message_answer_t);
            page.apply();
            if (box) {
                ASSERT_TRUE(kavex_test::run_until([&] { return box->answered(); }));
                EXPECT_EQ(row.box, box->text);
            } else if (!row.runs.empty()) {
                ASSERT_TRUE(kavex_test::run_until([&] { return log.has(LOG_INFO, "agent settings applied"); }));
                EXPECT_EQ(nullptr, shown_window(is_message_dialog));
            }
            runs.insert(runs.end(), row.runs.begin(), row.runs.end());
            EXPECT_EQ(runs, applies(site));
            if (!row.journal.empty()) {
                EXPECT_TRUE(journalled(pel::notify::errors, row.journal));
            }
            EXPECT_EQ(row.address, page.get_es_address());
            if (row.box == control) {
                EXPECT_TRUE(gtk_widget_is_focus(entry));
            }
        }
        // What went through is what the script holds now.
        EXPECT_EQ("central2.example\n", read_text(site.script_dir + "/ServerHost"));
    });
}

namespace {

// One field the person fills with something that cannot be sent.
struct refused_row_t {
    const char* name;
    // The field's widget, and what is typed into it (a key file is chosen).
    const char* field;
    std::string value;
    std::string box;
};

const std::string port_word = "The server port must be a whole number from 1 to 65535. Enter it and press Apply again.";
const std::string address_word =
    "The server address holds a line break or another control character. Remove it and press Apply again.";

// The widget that has the keyboard in the page's window is `field` or one
// inside it (a chooser's button).
bool has_keyboard(GtkWidget* window, GtkWidget* field) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    return focus && (focus == field || gtk_widget_is_ancestor(focus, field));
}

} // namespace

// The page refuses, before the script runs, what the agent configuration
// dialog refuses: the port as its field shows it must be a whole number from
// 1 to 65535, the address must be there without control characters, and
// the key file's name must be UTF-8. The box names the field, the field gets
// the keyboard and keeps what was typed, and the script is not asked.
TEST(EsTarviPage, AFieldThatCannotBeSentIsNamedInABoxAndGetsTheKeyboard) {
    run_page_test({}, [](const page_site_t& site, agent_test::agent_site_t&) {
        const std::string odd_key = site.dir / "server\xff.pem";
        write_text(odd_key, "key\n");
        const pel::glade_xml_t form = load_form("es_tarvi_page.glade");
        pel::es_settings::es_tarvi_settings_view_t page(form);
        GtkWidget* window = form.get("tarvi_window");
        gtk_widget_show(window);
        page.show();
        ASSERT_TRUE(kavex_test::run_until([&] { return page.get_es_address() == "central.example"; }));
        // Apply of the settings window.
        GtkWidget* apply = form.get("apply_button");
        g_signal_connect_swapped(apply, "clicked",
                                 G_CALLBACK(+[](pel::es_settings::es_tarvi_settings_view_t* p) { p->apply(); }), &page);
        const std::vector<refused_row_t> rows = {
            {"port 0", "spinbutton1", "0", port_word},
            {"port 65536", "spinbutton1", "65536", port_word},
            {"port 80a", "spinbutton1", "80a", port_word},
            {"port emptied", "spinbutton1", "", port_word},
            {"port -80", "spinbutton1", "-80", port_word},
            {"an address with a control character", "entry1", "central\x01.example", address_word},
            {"an address with a tab", "entry1", "central\t.example", address_word},
            {"an address emptied", "entry1", "", "address is empty!"},
            {"a key file whose name is not UTF-8", "tarvi_es_pubkey_filechooser", odd_key,
             "The name of the key file is not UTF-8 text, so it could not be read back. Rename the file or choose "
             "another one."},
        };
        for (const refused_row_t& row : rows) {
            SCOPED_TRACE(row.name);
            // The other fields as the script gave them.
            gtk_entry_set_text(GTK_ENTRY(form.get("entry1")), "central.example");
            gtk_entry_set_text(GTK_ENTRY(form.get("spinbutton1")), "8443");
            gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(form.get("tarvi_es_pubkey_filechooser")));
            GtkWidget* field = form.get(row.field);
            gtk_widget_grab_focus(apply);
            if (GTK_IS_ENTRY(field)) {
                gtk_entry_set_text(GTK_ENTRY(field), row.value.c_str());
            } else {
                gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(field), row.value.c_str());
                ASSERT_TRUE(kavex_test::run_until([&] { return page.get_es_pubkey() == row.value; }));
                // The person chose it in the chooser's dialog.
                g_signal_emit_by_name(field, "file-set");
            }
            ASSERT_TRUE(sensitive(form, "apply_button"));
            message_answer_t box;
            gtk_button_clicked(GTK_BUTTON(apply));
            // A refusal is shown at once, before anything runs: the box is
            // there for the first turn of the loop to close.
            kavex_test::run_pending();
            EXPECT_TRUE(box.answered()) << "no box";
            EXPECT_EQ(row.box, box.text);
            EXPECT_TRUE(has_keyboard(window, field));
            // (A spin button shows its own number again once it loses the
            // keyboard, as the box takes it.)
            if (GTK_IS_ENTRY(field) && !GTK_IS_SPIN_BUTTON(field)) {
                EXPECT_EQ(row.value, gtk_entry_get_text(GTK_ENTRY(field)));
            }
            // The edits stay, to be mended and applied.
            EXPECT_TRUE(sensitive(form, "apply_button"));
            kavex_test::run_pending();
            EXPECT_TRUE(applies(site).empty());
        }
        // Mended, the same fields go through: the port as the field shows it.
        gtk_entry_set_text(GTK_ENTRY(form.get("entry1")), "central.example");
        gtk_entry_set_text(GTK_ENTRY(form.get("spinbutton1")), "9443");
        gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(form.get("tarvi_es_pubkey_filechooser")));
        EXPECT_EQ(9443u, page.get_es_port());
        gtk_button_clicked(GTK_BUTTON(apply));
        EXPECT_TRUE(kavex_test::run_until(
            [&] { return applies(site) == std::vector<std::string>{"-e yes -a central.example -p 9443 -r"}; }));
    });
}
