// The central-protection page against the stand-in agent and script.
#include <gtest/gtest.h>

#include "windows/es_settings/es_helpers.h"
#include "windows/es_settings/es_page.h"
#include "base/hung_processes.h"
#include "base/pid_file.h"
#include "eventually.h"
#include "page_site.h"

using namespace es_test;

namespace {

const char* const not_activated = "Central protection mode is not activated";
const char* const established = "Connection to server is successfully established.";
const char* const unavailable = "Server is temporarily unavailable.";
const char* const reselect =
    "Establishing a connection. To complete this procedure, re-select the \"Use central "
    "protection server\" checkbox.";

std::vector<std::string> status_switches(int state, int code) {
    return {"--status", std::to_string(state), std::to_string(code)};
}

} // namespace

TEST(EsPage, StatusTextAndIcon) {
    run_page_test({}, [](const page_site_t&, agent_test::agent_site_t&) {
        const struct {
            bool mode;
            int state, code;
            std::string text;
            const char* icon;
        } cases[] = {
            {false, 2, 0, not_activated, "gtk-no"},
            {false, 3, 1, not_activated, "gtk-no"},
            {true, 2, 0, established, "gtk-yes"},
            {true, 2, 5, unavailable, "gtk-jump-to"},
            {true, 3, 2, pel::pel_agent_status_t(3, 2).nice_desc(), "gtk-jump-to"},
            {true, -1, 1, pel::pel_agent_status_t(-1, 1).nice_desc(), "gtk-no"},
        };
        GtkWidget* image = gtk_image_new();
        g_object_ref_sink(image);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.state) + "," + std::to_string(c.code));
            const pel::pel_agent_status_t status(c.state, c.code);
            EXPECT_EQ(c.text, pel::es_settings::es_status_text(c.mode, status));
            pel::es_settings::es_status_icon(c.mode, status, image);
            EXPECT_EQ(c.icon, stock(image));
        }
        g_object_unref(image);
    });
}

TEST(EsPage, ShowsTheModeTheAgentAndTheServer) {
    run_page_test(status_switches(2, 0), [](const page_site_t&, agent_test::agent_site_t&) {
        pel::agent().set_es_mode(true);
        const pel::glade_xml_t form = load_form("es_page.glade");
        pel::es_settings::es_page_t page(form);
        EXPECT_TRUE(active(form));
        EXPECT_EQ(established, label(form, "es_status_label"));
        EXPECT_EQ("gtk-yes", stock(form.get("es_status_image")));
        EXPECT_EQ(established, status_bar_text());
        // The script's values come once it has run, beside the loop.
        EXPECT_TRUE(kavex_test::run_until([&] { return label(form, "es_address_label") == "central.example"; }));
        EXPECT_EQ("8443", label(form, "es_port_label"));
        EXPECT_TRUE(gtk_widget_get_visible(form.get("agent_info")));
        for (const char* name : {"label73", "alignment3"})
            EXPECT_TRUE(gtk_widget_get_visible(form.get(name))) << name;

        // Leaving the mode: whatever the agent says, the page says the mode is off.
        pel::agent().set_es_mode(false);
        EXPECT_FALSE(active(form));
        EXPECT_EQ(not_activated, label(form, "es_status_label"));
        EXPECT_EQ("gtk-no", stock(form.get("es_status_image")));
        EXPECT_FALSE(gtk_widget_get_visible(form.get("agent_info")));
    });
}

TEST(EsPage, AnAgentWorkingAloneSwitchesTheModeOff) {
    run_page_test(status_switches(1, 0), [](const page_site_t&, agent_test::agent_site_t&) {
        pel::agent().set_es_mode(true);
        const pel::glade_xml_t form = load_form("es_page.glade");
        pel::es_settings::es_page_t page(form);
        EXPECT_FALSE(pel::agent().get_es_mode());
        EXPECT_FALSE(active(form));
    });
}

TEST(EsPage, ReleasingTheTickedBoxStartsTheDialogWhenTheAgentNeedsSettings) {
    const struct {
        int state, code;
        const char* args;
        bool mode_on;
    } cases[] = {
        {4, 4, "-l\n", false},
        {4, 3, "-c\n", false},
        {3, 3, "-c\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + "," + std::to_string(c.code));
        run_page_test(status_switches(c.state, c.code), [&](const page_site_t& site, agent_test::agent_site_t&) {
            const pel::glade_xml_t form = load_form("es_page.glade");
            pel::es_settings::es_page_t page(form);
            release_box(form, true);
            EXPECT_FALSE(sensitive(form, "es_mode_checkbutton"));
            EXPECT_FALSE(sensitive(form, "es_config_button"));
            EXPECT_TRUE(kavex_test::run_until([&] { return !site.started().empty(); }));
            EXPECT_EQ(c.args, site.started());
            // The recorder ends at once: the lock is free at the first look,
            // and the last try comes 2 s later.
            EXPECT_TRUE(kavex_test::run_until([&] { return sensitive(form, "es_mode_checkbutton"); }));
            EXPECT_TRUE(sensitive(form, "es_config_button"));
            EXPECT_EQ(c.mode_on, pel::agent().get_es_mode());
            if (!c.mode_on) {
                GtkWidget* status = form.get("agent_status_label");
                EXPECT_TRUE(gtk_widget_get_visible(status));
                EXPECT_EQ(pel::pel_agent_status_t(c.state, c.code).nice_desc(), label(form, "agent_status_label"));
            }
            // A dialog that recorded nothing is not told as applied.
            kavex_test::run_pending();
            EXPECT_FALSE(journalled(pel::notify::info, reselect));
        });
    }
}

TEST(EsPage, ReleasingTheTickedBoxWithAReadyAgentSwitchesTheModeOnAtOnce) {
    run_page_test(status_switches(2, 0), [](const page_site_t& site, agent_test::agent_site_t&) {
        const pel::glade_xml_t form = load_form("es_page.glade");
        pel::es_settings::es_page_t page(form);
        EXPECT_FALSE(active(form));
        release_box(form, true);
        EXPECT_TRUE(pel::agent().get_es_mode());
        EXPECT_TRUE(active(form));
        EXPECT_TRUE(sensitive(form, "es_mode_checkbutton"));
        EXPECT_EQ(established, label(form, "es_status_label"));
        kavex_test::run_past(700);
        EXPECT_TRUE(site.started().empty());

        release_box(form, false);
        EXPECT_FALSE(pel::agent().get_es_mode());
    });
}

TEST(EsPage, WhileTheDialogHoldsItsLockTheSwitchWaits) {
    run_page_test(status_switches(4, 4), [](const page_site_t& site, agent_test::agent_site_t& agent) {
        write_text(site.gui_dir + "/hold", "");
        write_text(site.gui_dir + "/status", "0");
        const pel::glade_xml_t form = load_form("es_page.glade");
        pel::es_settings::es_page_t page(form);
        release_box(form, true);
        // The dialog has its lock before the page first looks at it, half a
        // second after the release: the page looks from the main loop, which
        // waits here meanwhile, however long the dialog takes to start. (A
        // dialog without its lock yet at that look counts as gone.)
        ASSERT_TRUE(kavex_test::eventually([&] { return exists_lstat(site.gui_dir + "/locked"); }));
        EXPECT_EQ("-l\n", site.started());
        ASSERT_TRUE(pel_utils::file_already_locked(pel::es_settings::dialog_lock_file()));
        // Several looks at the lock later, the controls still wait.
        kavex_test::run_past(1500);
        EXPECT_FALSE(sensitive(form, "es_mode_checkbutton"));
        EXPECT_FALSE(sensitive(form, "es_config_button"));
        EXPECT_FALSE(pel::agent().get_es_mode());

        // The dialog's settings took: the agent is ready, and the mode goes on.
        agent.agent.reset();
        agent.start(status_switches(2, 0));
        EXPECT_TRUE(kavex_test::run_until([] { return pel::agent().get_es_mode(); }));
        EXPECT_FALSE(sensitive(form, "es_config_button"));

        write_text(site.gui_dir + "/release", "");
        EXPECT_TRUE(kavex_test::run_until([&] { return sensitive(form, "es_mode_checkbutton"); }));
        EXPECT_TRUE(sensitive(form, "es_config_button"));
        EXPECT_TRUE(active(form));
        EXPECT_TRUE(pel::agent().get_es_mode());
        EXPECT_TRUE(kavex_test::run_until([] { return journalled(pel::notify::info, reselect); }));
    });
}

TEST(EsPage, LeavingTheModeCanBeForbidden) {
    std::vector<std::string> switches = status_switches(2, 0);
    switches.insert(switches.end(), {"--rights", "54=0"});
    run_page_test(switches, [](const page_site_t&, agent_test::agent_site_t&) {
        pel::agent().update_rights();
        pel::agent().set_es_mode(true);
        const pel::glade_xml_t form = load_form("es_page.glade");
        pel::es_settings::es_page_t page(form);
        page.update_es_settings();
        EXPECT_FALSE(sensitive(form, "es_mode_checkbutton"));
        EXPECT_FALSE(sensitive(form, "es_config_button"));
        GtkWidget* permission = form.get("es_permission_label");
        EXPECT_TRUE(gtk_widget_get_visible(permission));
        EXPECT_EQ("The disabling from central protection server is forbidden by the administrator.",
                  label(form, "es_permission_label"));

        // Outside the mode there is nothing to forbid.
        pel::agent().set_es_mode(false);
        EXPECT_TRUE(pel::agent().get_es_mode());
    });
}

TEST(EsPage, RefreshesEveryFifteenSeconds) {
    run_page_test(status_switches(2, 0), [](const page_site_t& site, agent_test::agent_site_t&) {
        const pel::glade_xml_t form = load_form("es_page.glade");
        pel::es_settings::es_page_t page(form);
        ASSERT_TRUE(kavex_test::run_until([&] { return label(form, "es_address_label") == "central.example"; }));
        site.set_script("ServerHost", "other.example");
        const gint64 start = g_get_monotonic_time();
        EXPECT_TRUE(kavex_test::run_until([&] { return label(form, "es_address_label") == "other.example"; }));
        EXPECT_GE(g_get_monotonic_time() - start, 14 * G_USEC_PER_SEC);
    });
}

namespace {

// How many times the script was asked for `key` so far: the stand-in records
// each run as it starts.
std::size_t reads_of(const page_site_t& site, const std::string& key) {
    const std::string record = site.script_dir + "/record";
    const std::string text = exists_lstat(record) ? read_text(record) : std::string();
    const std::string call = "call\n-s\n" + key + "\nend\n";
    std::size_t n = 0;
    for (std::string::size_type at = text.find(call); at != std::string::npos; at = text.find(call, at + 1))
        ++n;
    return n;
}

gboolean count_expose(GtkWidget*, GdkEvent*, gpointer count) {
    ++*static_cast<int*>(count);
    return FALSE;
}

} // namespace

// The server's address and port as the page shows them when the script
// hangs, or prints a value that would not come back as it is: unknown, as
// an empty value is shown, never joined into another value nor left from an
// earlier read. While a read hangs the loop goes on and refreshes start no
// second one; past its bound the script is stopped with what it started.
TEST(EsPage, AValueTheScriptDoesNotGiveOnOneLineOrInTimeIsShownAsUnknown) {
    const struct {
        const char* name;
        const char* key;
        std::string printed; // the stand-in's file for the key; a hang when empty
        std::string host, port;
    } rows[] = {
        {"the address printed over two lines", "ServerHost", "central\nexample\n", "", "8443"},
        {"the address with a tab inside", "ServerHost", "central\texample\n", "", "8443"},
        {"the port ending in a carriage return", "ServerPort", "8443\r\n", "@good", ""},
        {"the address not in UTF-8", "ServerHost", "centr\xe9l.example\n", "", "8443"},
        {"the address followed by empty lines", "ServerHost", "central.example\n\n\n", "central.example", "8443"},
        {"an address in another script", "ServerHost", "\xd1\x81\xd0\xb5\xd1\x80\xd0\xb2\xd0\xb5\xd1\x80.example\n",
         "\xd1\x81\xd0\xb5\xd1\x80\xd0\xb2\xd0\xb5\xd1\x80.example", "8443"},
        {"the address's read hangs", "ServerHost", "", "", "8443"},
        {"the port's read hangs", "ServerPort", "", "@good", ""},
    };
    run_page_test({}, [&](const page_site_t& site, agent_test::agent_site_t&) {
        const pel::glade_xml_t form = load_form("es_page.glade");
        GtkWidget* window = form.get("es_window");
        int exposed = 0;
        g_signal_connect(window, "expose-event", G_CALLBACK(count_expose), &exposed);
        gtk_widget_show(window);
        pel::es_settings::es_page_t page(form);
        const std::string hung = site.script_dir + "/hung";
        int number = 0;
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // First the script gives both on a line each, and the page shows
            // them.
            const std::string good = "row" + std::to_string(++number) + ".example";
            site.set_script("ServerHost", good);
            site.set_script("ServerPort", "8443");
            page.update_view();
            ASSERT_TRUE(kavex_test::run_until(
                [&] { return label(form, "es_address_label") == good && label(form, "es_port_label") == "8443"; }));
            const std::string host = row.host == "@good" ? good : row.host;
            const auto shown = [&] {
                return label(form, "es_address_label") == host && label(form, "es_port_label") == row.port;
            };
            const std::size_t reads = reads_of(site, row.key);
            if (!row.printed.empty()) {
                write_text(site.script_dir + "/" + row.key, row.printed);
                page.update_view();
                EXPECT_TRUE(kavex_test::run_until(shown, 15))
                    << label(form, "es_address_label") << " / " << label(form, "es_port_label");
                continue;
            }
            const std::string hang = site.script_dir + "/" + row.key + ".hang";
            write_text(hang, "20");
            // The bound, shortened, for the reads of this refresh.
            setenv("KAVEX_TEST_AGENT_SCRIPT_BOUND_MS", "2000", 1);
            page.update_view();
            ASSERT_TRUE(kavex_test::run_until([&] { return kavex_test::hung_pids(hung).size() == 2; }, 30));
            // Only this read hangs, and only it has the short bound.
            ::unlink(hang.c_str());
            unsetenv("KAVEX_TEST_AGENT_SCRIPT_BOUND_MS");
            const std::vector<pid_t> pids = kavex_test::hung_pids(hung);
            bool ran = false;
            pel::pel_io->post([&ran] { ran = true; }, 0);
            EXPECT_TRUE(kavex_test::run_until([&] { return ran; }, 30));
            exposed = 0;
            gtk_widget_queue_draw(window);
            EXPECT_TRUE(kavex_test::run_until([&] { return exposed > 0; }, 30));
            for (int i = 0; i < 3; ++i)
                page.update_view();
            kavex_test::run_pending();
            EXPECT_TRUE(kavex_test::any_alive(pids)) << "the loop waited for the script";
            EXPECT_EQ(reads + 1, reads_of(site, row.key));
            EXPECT_TRUE(kavex_test::run_until(shown, 15))
                << label(form, "es_address_label") << " / " << label(form, "es_port_label");
            EXPECT_TRUE(kavex_test::all_gone(pids)) << "the script outlived its bound";
            kavex_test::kill_hung(hung);
            ::unlink(hung.c_str());
        }
    });
}
