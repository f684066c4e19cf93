// The Settings window in the running program, as start-up builds it and the
// Tools menu opens it: Apply's state, OK, Cancel and closing, what Apply
// writes and whom it tells, the action words, the schedule, the backup box,
// greyed pages and Defaults, and the pop-ups and sounds its sounds page
// decides. Each test in a child process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/algorithm/string/trim.hpp>

#include "agent/agent.h"
#include "agent/agent_events_support.h"
#include "agent/agent_subscriber.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "app_homes.h"
#include "base/dialog_answer.h"
#include "base/pel_io.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "conf/conf_opt_value.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "core/main_window_handlers.h"
#include "windows/pel_sound.h"
#include "monitor/warlin_conf.h"
#include "scanner/pel_scanner.h"
#include "journaled.h"
#include "log_capture.h"
#include "pel_program.h"
#include "schedule_record.h"
#include "threat_popup.h"
#include "tree_rows.h"
#include "journal/journal.h"
#include "windows/settings.h"
#include "windows/update_schedules.h"

namespace {

using namespace app_test;
using pel_test::read_file;

// ---- homes ------------------------------------------------------------------

// Not the user's first start, with the schedules of its settings installed,
// so that start-up runs no schedule script and starts no monitor;
// `main_conf` and `monitor_conf` are laid over the packaged settings.
template <class Home>
struct settings_home_t : Home {
    explicit settings_home_t(const std::string& main_conf = "", const std::string& monitor_conf = "") {
        ::mkdir(this->kavex_dir().c_str(), 0700);
        std::ofstream(this->kavex_dir() + "/.kavex-pel.started");
        std::ofstream(this->kavex_dir() + "/kavex-pel.conf") << "#version: 2\n" << main_conf;
        write_schedule_record(this->kavex_dir());
        if (!monitor_conf.empty())
            std::ofstream(this->kavex_dir() + "/kavex-warlin.conf", std::ios::app) << monitor_conf;
        write_bases_stamp_in(this->path);
    }
    std::string calls() const { return this->path + "/schedule-calls"; }
    std::string main_conf() const { return this->kavex_dir() + "/kavex-pel.conf"; }
    std::string monitor_conf() const { return this->kavex_dir() + "/kavex-warlin.conf"; }
    std::string engine_conf() const { return this->kavex_dir() + "/kavex32.ini"; }

    // Fresh bases: start-up runs no updater.
    static void write_bases_stamp_in(const std::string& home) {
        const std::string bases = home + "/.kavex/bases";
        ::mkdir(bases.c_str(), 0700);
        std::ofstream(bases + "/base001.vdb") << "bases";
        std::ofstream(bases + "/timestamp") << time(nullptr) << "\n";
    }
};

typedef settings_home_t<quiet_home_t> home_t;
typedef settings_home_t<monitored_home_t> monitored_t;

// The schedule scripts record their calls in the home; set before start-up.
std::function<void()> recording_schedules(const std::string& calls) {
    return [calls] { setenv("KAVEX_SCHEDULE_LOG", calls.c_str(), 1); };
}

// ---- the window as a person drives it ---------------------------------------

GtkWidget* sw(const char* name) { return pel::pel_main()->component("Settings")->xml_form()->xml()->get(name); }
GtkWidget* settings_window() { return GTK_WIDGET(pel::pel_main()->component("Settings")->get_window()); }
pel::settings_t& settings() { return *pel::pel_main()->settings(); }

void open_settings() {
    pel_icon_component_press_5(nullptr, nullptr);
    ASSERT_TRUE(visible(settings_window()));
}
bool apply_lit() { return gtk_widget_get_sensitive(sw("apply_button")); }
bool sensitive(const char* name) { return gtk_widget_get_sensitive(sw(name)); }
void click(const char* name) { gtk_button_clicked(GTK_BUTTON(sw(name))); }
void tick(const char* name, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sw(name)), on); }
bool ticked(const char* name) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sw(name))); }
void set_number(const char* name, double v) {
    if (GTK_IS_SPIN_BUTTON(sw(name)))
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(sw(name)), v);
    else
        gtk_range_set_value(GTK_RANGE(sw(name)), v);
}
double number(const char* name) {
    if (GTK_IS_SPIN_BUTTON(sw(name)))
        return gtk_spin_button_get_value(GTK_SPIN_BUTTON(sw(name)));
    return gtk_range_get_value(GTK_RANGE(sw(name)));
}
void type(const char* name, const std::string& text) { gtk_entry_set_text(GTK_ENTRY(sw(name)), text.c_str()); }
std::string text(const char* name) { return gtk_entry_get_text(GTK_ENTRY(sw(name))); }
std::string label(const char* name) { return gtk_label_get_text(GTK_LABEL(sw(name))); }
std::string shown_word(const char* name) {
    gchar* t = gtk_combo_box_get_active_text(GTK_COMBO_BOX(sw(name)));
    const std::string s = t ? t : "";
    g_free(t);
    return s;
}
void pick_word(const char* name, const std::string& word) {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(sw(name)));
    const int n = gtk_tree_model_iter_n_children(model, nullptr);
    for (int i = 0; i < n; ++i) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(sw(name)), i);
        if (shown_word(name) == word)
            return;
    }
    ADD_FAILURE() << name << " offers no " << word;
}
// The window manager's close button.
void close_window() {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(settings_window()->window));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// ---- files --------------------------------------------------------------------

// "[Section]" + "/" + key (no section: "/" + key) to the value, without the
// double quotes that hold a value with blanks.
std::map<std::string, std::string> read_ini(const std::string& path) {
    std::map<std::string, std::string> values;
    std::istringstream in(read_file(path));
    std::string section, line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const std::string::size_type eq = line.find('=');
        std::string value = boost::algorithm::trim_copy(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[section + "/" + boost::algorithm::trim_copy(line.substr(0, eq))] = value;
    }
    return values;
}

int mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool log_mentions(const kavex_test::log_capture& log, const std::string& text) {
    for (const auto& line : log.lines())
        if (line.second.find(text) != std::string::npos)
            return true;
    return false;
}

// ---- Apply's state, OK, Cancel and closing -------------------------------------

TEST(SettingsWindow, ApplyLightsForEditsAndOkCancelAndClosingDoWhatTheySay) {
    home_t home("NotifyTimeout = 15\nSoundCommand = aplay\n");
    const std::string calls = home.calls();
    const std::string conf_path = home.main_conf();
    EXPECT_TRUE(app_passes(
        home.path, {},
        [calls, conf_path] {
            open_settings();
            EXPECT_FALSE(apply_lit());
            // An edit lights Apply; undoing it greys it again.
            tick("use_command_checkbutton", true);
            EXPECT_TRUE(apply_lit());
            tick("use_command_checkbutton", false);
            EXPECT_FALSE(apply_lit());
            set_number("notify_timeout_hscale", 40);
            EXPECT_TRUE(apply_lit());
            set_number("notify_timeout_hscale", 15);
            EXPECT_FALSE(apply_lit());

            // OK with nothing changed only hides the window.
            click("ok_button");
            EXPECT_FALSE(visible(settings_window()));
            EXPECT_EQ("", read_file(calls));

            // OK with a change applies, then hides.
            open_settings();
            set_number("notify_timeout_hscale", 42);
            click("ok_button");
            EXPECT_FALSE(visible(settings_window()));
            EXPECT_EQ(42, pel::pel_main()->conf()->NotifyTimeout);
            EXPECT_EQ("42", read_ini(conf_path)["/NotifyTimeout"]);
            // No schedule changed: no script is called.
            EXPECT_EQ("", read_file(calls));

            // Cancel and the window's close button bring the stored values back.
            for (int closing = 0; closing < 2; ++closing) {
                SCOPED_TRACE(closing ? "closed" : "cancelled");
                open_settings();
                set_number("notify_timeout_hscale", 7);
                type("command_entry", "paplay");
                EXPECT_TRUE(apply_lit());
                if (closing)
                    close_window();
                else
                    click("cancel_button");
                EXPECT_FALSE(visible(settings_window()));
                open_settings();
                EXPECT_EQ(42, number("notify_timeout_hscale"));
                EXPECT_EQ("aplay", text("command_entry"));
                EXPECT_FALSE(apply_lit());
                click("cancel_button");
            }
            EXPECT_EQ(42, pel::pel_main()->conf()->NotifyTimeout);
        },
        recording_schedules(calls)));
}

// ---- what Apply writes ------------------------------------------------------------

TEST(SettingsWindow, ApplyWritesTheEngineFileReloadsTheMonitorAndInstallsTheSchedules) {
    monitored_t home;
    ASSERT_TRUE(home.monitor.ready);
    const std::string calls = home.calls();
    const std::string main_conf = home.main_conf(), monitor_conf = home.monitor_conf(), engine = home.engine_conf();
    EXPECT_TRUE(app_passes(
        home.path, {},
        [=] {
            kavex_test::log_capture log(7);
            open_settings();
            tick("use_proxy_checkbutton", true);
            type("http_proxy_entry", "proxy.lan");
            set_number("http_port_spinbutton", 3128);
            tick("use_auth_checkbutton", false);
            type("proxy_user_entry", "bob");
            type("proxy_pass_entry", "s3cret-Pass");
            set_number("warlin_maxtime_spinbutton", 2);
            tick("every_radiobutton", true);
            set_number("every_spinbutton", 2);
            gtk_combo_box_set_active(GTK_COMBO_BOX(sw("every_combobox")), 1); // hours
            tick("schedule_autostart_checkbox", true);
            set_number("schedule_hour_spinbutton", 5);
            set_number("schedule_minute_spinbutton", 30);
            click("apply_button");
            EXPECT_FALSE(apply_lit());
            EXPECT_TRUE(visible(settings_window()));

            std::map<std::string, std::string> ini = read_ini(engine);
            EXPECT_EQ("proxy.lan:3128", ini["Updater/ProxyServer"]);
            EXPECT_EQ("", ini["Updater/ProxyLogin"]);
            EXPECT_EQ("", ini["Updater/ProxyPassword"]);
            EXPECT_EQ("120", ini["Daemon/FileTimeout"]);
            EXPECT_EQ("s3cret-Pass", read_ini(main_conf)["/ProxyPass"]);
            EXPECT_EQ("2", read_ini(monitor_conf)["/ScanFileTimeout"]);
            EXPECT_EQ("update-system-crontab.sh\n" + std::to_string(pel::machine_updater_slot().minute) +
                          "\n*/2\n*\n*\n*\nupdate-crontab.sh\n30\n5\n",
                      read_file(calls));

            // With the login the password goes to the engine as well.
            tick("use_auth_checkbutton", true);
            click("apply_button");
            ini = read_ini(engine);
            EXPECT_EQ("bob", ini["Updater/ProxyLogin"]);
            EXPECT_EQ("s3cret-Pass", ini["Updater/ProxyPassword"]);
            // The files that hold the password are the user's alone, and the
            // log never shows it.
            EXPECT_EQ(0600, mode_of(engine));
            EXPECT_EQ(0600, mode_of(main_conf));
            EXPECT_EQ(0600, mode_of(monitor_conf));
            EXPECT_FALSE(log_mentions(log, "s3cret-Pass"));
            EXPECT_TRUE(log_mentions(log, "ProxyPass"));

            // Without the proxy the three keys are emptied.
            tick("use_proxy_checkbutton", false);
            click("apply_button");
            ini = read_ini(engine);
            EXPECT_EQ("", ini["Updater/ProxyServer"]);
            EXPECT_EQ("", ini["Updater/ProxyLogin"]);
            EXPECT_EQ("", ini["Updater/ProxyPassword"]);
            EXPECT_EQ(0600, mode_of(engine));
        },
        recording_schedules(calls)));
    const std::vector<std::string> received = home.received();
    EXPECT_NE(received.end(), std::find(received.begin(), received.end(), "reload"));
}

TEST(SettingsWindow, TextsComeBackAsTypedWhateverTheirCharacters) {
    home_t home("SoundCommand = \"play -q\"\n");
    const std::string calls = home.calls();
    const std::string main_conf = home.main_conf(), engine = home.engine_conf();
    const std::string user = "o'brien", password = "p@ss w0rd\"x\\y,z'";
    EXPECT_TRUE(app_passes(
        home.path, {},
        [=] {
            open_settings();
            // The settings keep a text with a blank in quotes; the user sees
            // it as typed.
            EXPECT_EQ("play -q", text("command_entry"));
            tick("use_proxy_checkbutton", true);
            type("http_proxy_entry", "proxy.lan");
            tick("use_auth_checkbutton", true);
            type("proxy_user_entry", user);
            type("proxy_pass_entry", password);
            click("apply_button");
            EXPECT_FALSE(apply_lit());

            // Read again from the files, by the program and by the engine.
            pel::pel_conf_t stored;
            stored.init_config(main_conf);
            EXPECT_EQ(user, conf_opt_value_t::typed_text(stored.ProxyUser));
            EXPECT_EQ(password, conf_opt_value_t::typed_text(stored.ProxyPass));
            EXPECT_EQ("play -q", conf_opt_value_t::typed_text(stored.SoundCommand));
            pel::scanner_conf_t engine_conf;
            engine_conf.init_config(engine);
            EXPECT_EQ(user, conf_opt_value_t::typed_text(engine_conf.updater_proxy_login));
            EXPECT_EQ(password, conf_opt_value_t::typed_text(engine_conf.updater_proxy_password));
            EXPECT_EQ("proxy.lan:3128", engine_conf.updater_proxy_server);

            // Shown again as typed, with nothing to apply.
            click("cancel_button");
            open_settings();
            EXPECT_EQ(user, text("proxy_user_entry"));
            EXPECT_EQ(password, text("proxy_pass_entry"));
            EXPECT_FALSE(apply_lit());
        },
        recording_schedules(calls)));
}

TEST(SettingsWindow, AFailingUpdaterScheduleIsJournalledAndTheRestIsApplied) {
    home_t home;
    const std::string calls = home.calls();
    const std::string main_conf = home.main_conf();
    EXPECT_TRUE(app_passes(
        home.path, {},
        [=] {
            open_settings();
            ASSERT_TRUE(ticked("auto_radiobutton"));
            tick("every_radiobutton", true);
            set_number("every_spinbutton", 3);
            set_number("notify_timeout_hscale", 33);
            setenv("KAVEX_SCHEDULE_FAILING", "update-system-crontab.sh", 1);
            setenv("KAVEX_SCHEDULE_STATUS", "1", 1);
            setenv("KAVEX_SCHEDULE_ERROR", "crontab refused", 1);
            click("apply_button");
            EXPECT_TRUE(journaled(pel::notify::errors, "Pelmora", "Cannot store updater settings - crontab refused"));
            // Shown and stored as cron still has it.
            EXPECT_TRUE(ticked("auto_radiobutton"));
            EXPECT_EQ(0, pel::pel_main()->conf()->UpdateType);
            EXPECT_EQ("0", read_ini(main_conf)["/UpdateType"]);
            // The rest of Apply is done; the scan's schedule did not change.
            EXPECT_EQ("33", read_ini(main_conf)["/NotifyTimeout"]);
            EXPECT_EQ("update-system-crontab.sh\n*/3\n*\n*\n*\n*\n", read_file(calls));
            EXPECT_FALSE(apply_lit());
        },
        recording_schedules(calls)));
}

// ---- every value the program stores starts it again --------------------------------

const char* const action_boxes[] = {
    "warlin_infected_combobox",   "warlin_incurable_combobox",   "warlin_suspicious_combobox",
    "warlin_adware_combobox",     "warlin_dialers_combobox",     "warlin_jokes_combobox",
    "warlin_hacktools_combobox",  "warlin_riskware_combobox",    "scanner_infected_combobox",
    "scanner_incurable_combobox", "scanner_suspicious_combobox", "scanner_adware_combobox",
    "scanner_dialers_combobox",   "scanner_jokes_combobox",      "scanner_hacktools_combobox",
    "scanner_riskware_combobox"};
const char* const number_controls[] = {
    "warlin_maxfilesize_spinbutton", "warlin_maxtime_spinbutton", "scanner_maxfilesize_spinbutton",
    "scanner_maxtime_spinbutton",    "schedule_day_spinbutton",   "schedule_hour_spinbutton",
    "schedule_minute_spinbutton",    "every_spinbutton",          "http_port_spinbutton",
    "play_since_spinbutton",         "play_to_spinbutton",        "notify_timeout_hscale",
    "quarantine_timeout_hscale",     "quarantine_size_hscale"};
const char* const check_controls[] = {"warlin_checkarchives_checkbutton",
                                      "scanner_checkarchives_checkbutton",
                                      "schedule_autostart_checkbox",
                                      "save_backup_checkbutton",
                                      "show_notifies_checkbutton",
                                      "play_sound_checkbutton",
                                      "only_since_checkbutton",
                                      "use_command_checkbutton",
                                      "use_proxy_checkbutton",
                                      "use_auth_checkbutton"};
const char* const entry_controls[] = {"command_entry", "http_proxy_entry", "proxy_user_entry", "proxy_pass_entry"};

// What every control of the window shows, one "name=value" line each.
std::string shown_controls() {
    std::string out;
    for (const char* name : action_boxes)
        out += std::string(name) + "=" + shown_word(name) + "\n";
    out += "every_combobox=" + shown_word("every_combobox") + "\n";
    for (const char* name : number_controls)
        out += std::string(name) + "=" + std::to_string(number(name)) + "\n";
    for (const char* name : check_controls)
        out += std::string(name) + "=" + (ticked(name) ? "yes" : "no") + "\n";
    for (const char* name : {"auto_radiobutton", "every_radiobutton", "disable_radiobutton"})
        out += std::string(name) + "=" + (ticked(name) ? "yes" : "no") + "\n";
    for (const char* name : entry_controls)
        out += std::string(name) + "=" + text(name) + "\n";
    return out;
}

// Every control at the far end of what it offers: the last word of each
// list, the largest number, each box the other way, texts of every kind of
// character.
void set_far_ends() {
    for (const char* name : action_boxes) {
        GtkComboBox* box = GTK_COMBO_BOX(sw(name));
        gtk_combo_box_set_active(box, gtk_tree_model_iter_n_children(gtk_combo_box_get_model(box), nullptr) - 1);
    }
    tick("every_radiobutton", true);
    GtkComboBox* unit = GTK_COMBO_BOX(sw("every_combobox"));
    gtk_combo_box_set_active(unit, gtk_tree_model_iter_n_children(gtk_combo_box_get_model(unit), nullptr) - 1);
    for (const char* name : number_controls) {
        GtkAdjustment* range = GTK_IS_SPIN_BUTTON(sw(name)) ? gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(sw(name)))
                                                            : gtk_range_get_adjustment(GTK_RANGE(sw(name)));
        set_number(name, gtk_adjustment_get_upper(range));
    }
    // The most weeks the updater's schedule holds: 999 weeks are refused.
    set_number("every_spinbutton", 4);
    for (const char* name : check_controls)
        tick(name, !ticked(name));
    for (const char* name : entry_controls)
        type(name, std::string(name) + " \"q\" a,b\\c 'd'");
}

// The keys of a packaged settings file, in its order.
std::vector<std::string> packaged_keys(const std::string& path) {
    std::vector<std::string> keys;
    for (const auto& entry : read_ini(path))
        keys.push_back(entry.first.substr(1));
    return keys;
}

// Every key of the program's and the monitor's settings left empty, as the
// program stores a parameter the central server's agent no longer sends: the
// program starts, shows and stores the packaged words; every control then
// set as far as it goes and stored, the next start shows the window as it
// was stored.
TEST(SettingsWindow, EveryValueTheProgramStoresStartsItAgain) {
    std::string main_lines, monitor_lines;
    for (const std::string& key : packaged_keys(pel::pel_conf_t::default_conf_path()))
        main_lines += key + " = \n";
    for (const std::string& key : packaged_keys(pel::warlin_conf_t::default_conf_path()))
        monitor_lines += key + " = \n";
    ASSERT_EQ(50u, packaged_keys(pel::pel_conf_t::default_conf_path()).size());
    ASSERT_EQ(27u, packaged_keys(pel::warlin_conf_t::default_conf_path()).size());
    home_t home(main_lines, monitor_lines);
    const std::string calls = home.calls(), shown = home.path + "/shown";
    const std::string main_conf = home.main_conf(), monitor_conf = home.monitor_conf();
    EXPECT_TRUE(app_passes(
        home.path, {},
        [=] {
            open_settings();
            for (const char* name : action_boxes)
                EXPECT_EQ("report", shown_word(name)) << name;
            set_far_ends();
            click("ok_button");
            EXPECT_FALSE(visible(settings_window()));
            open_settings();
            std::ofstream(shown) << shown_controls();
        },
        recording_schedules(calls)));
    std::map<std::string, std::string> main = read_ini(main_conf), monitor = read_ini(monitor_conf);
    for (const char* key : {"/Log", "/Level", "/PelSocket", "/ScannerInfectedFiles", "/ScannerActionJokes"})
        EXPECT_NE("", main[key]) << key;
    for (const char* key : {"/InfectedFiles", "/IncurableFiles", "/ActionJokes", "/ActionHacktools"})
        EXPECT_NE("", monitor[key]) << key;

    const std::string expected = read_file(shown);
    EXPECT_TRUE(app_passes(
        home.path, {},
        [=] {
            open_settings();
            EXPECT_EQ(expected, shown_controls());
            EXPECT_FALSE(apply_lit());
        },
        recording_schedules(calls)));
}

// ---- the action words, the schedule and the backup box ----------------------------

TEST(SettingsWindow, StoredWordsScheduleAndBackupAreShownAndStoredBack) {
    home_t home(
        "ScannerInfectedFiles = Quarantine\nScannerIncurableFiles = remove\n"
        "ScannerSuspiciousFiles = ignore\nSchedule = \"3 25 70\"\nQuarantineKeep = yes\n",
        "MakeBackup = no\nInfectedFiles = cure\n");
    const std::string main_conf = home.main_conf(), monitor_conf = home.monitor_conf();
    EXPECT_TRUE(app_passes(home.path, {}, [=] {
        open_settings();
        EXPECT_EQ("move", shown_word("scanner_infected_combobox"));
        EXPECT_EQ("delete", shown_word("scanner_incurable_combobox"));
        EXPECT_EQ("ignore", shown_word("scanner_suspicious_combobox"));
        EXPECT_EQ("cure", shown_word("warlin_infected_combobox"));
        EXPECT_EQ(3, number("schedule_day_spinbutton"));
        EXPECT_EQ(0, number("schedule_hour_spinbutton"));
        EXPECT_EQ(0, number("schedule_minute_spinbutton"));
        // The monitor's setting decides the box.
        EXPECT_FALSE(ticked("save_backup_checkbutton"));
        EXPECT_FALSE(apply_lit());

        set_number("schedule_day_spinbutton", 1);
        set_number("schedule_hour_spinbutton", 5);
        set_number("schedule_minute_spinbutton", 30);
        tick("save_backup_checkbutton", true);
        pick_word("warlin_dialers_combobox", "ignore");
        click("apply_button");
        const pel::pel_conf_t& conf = *pel::pel_main()->conf();
        EXPECT_EQ("move", conf.ScannerInfectedFiles);
        EXPECT_EQ("truncate", conf.ScannerIncurableFiles);
        EXPECT_EQ("pass", conf.ScannerSuspiciousFiles);
        EXPECT_EQ("1 5 30", conf.Schedule);
        std::map<std::string, std::string> main = read_ini(main_conf), monitor = read_ini(monitor_conf);
        EXPECT_EQ("truncate", main["/ScannerIncurableFiles"]);
        EXPECT_EQ("1 5 30", main["/Schedule"]);
        EXPECT_EQ("yes", main["/QuarantineKeep"]);
        EXPECT_EQ("yes", monitor["/MakeBackup"]);
        EXPECT_EQ("pass", monitor["/ActionDialers"]);
        EXPECT_EQ("cure", monitor["/InfectedFiles"]);

        // Unticked, both settings follow.
        tick("save_backup_checkbutton", false);
        click("apply_button");
        EXPECT_EQ("no", read_ini(main_conf)["/QuarantineKeep"]);
        EXPECT_EQ("no", read_ini(monitor_conf)["/MakeBackup"]);
    }));
}

// The words of a combo box's rows, as shown.
std::vector<std::string> words_of(const char* name) {
    return kavex_test::column_texts(gtk_combo_box_get_model(GTK_COMBO_BOX(sw(name))), 0);
}

// The pop-ups store "pass" ("for all files") where the lists offer no
// "ignore", and other choices may be stored by them as well: each box shows
// what its file holds, and an edit elsewhere leaves it there.
TEST(SettingsWindow, ActionsStoredOutsideTheListsAreShownAndKeptByOk) {
    home_t home("ScannerInfectedFiles = pass\n", "InfectedFiles = pass\nIncurableFiles = Pass\nActionAdware = cure\n");
    const std::string calls = home.calls();
    const std::string main_conf = home.main_conf(), monitor_conf = home.monitor_conf();
    EXPECT_TRUE(app_passes(
        home.path, {},
        [=] {
            typedef std::vector<std::string> words;
            open_settings();
            EXPECT_EQ("ignore", shown_word("warlin_infected_combobox"));
            EXPECT_EQ("ignore", shown_word("warlin_incurable_combobox"));
            EXPECT_EQ("cure", shown_word("warlin_adware_combobox"));
            EXPECT_EQ("ignore", shown_word("scanner_infected_combobox"));
            EXPECT_EQ((words{"report", "cure", "move", "delete", "ignore"}), words_of("warlin_infected_combobox"));
            // Boxes holding a listed word list nothing more.
            EXPECT_EQ((words{"report", "move", "delete"}), words_of("scanner_incurable_combobox"));
            EXPECT_FALSE(apply_lit());

            set_number("notify_timeout_hscale", 42);
            click("ok_button");
            EXPECT_FALSE(visible(settings_window()));
            std::map<std::string, std::string> main = read_ini(main_conf), monitor = read_ini(monitor_conf);
            EXPECT_EQ("42", main["/NotifyTimeout"]);
            EXPECT_EQ("pass", main["/ScannerInfectedFiles"]);
            EXPECT_EQ("pass", monitor["/InfectedFiles"]);
            EXPECT_EQ("pass", monitor["/IncurableFiles"]);
            EXPECT_EQ("cure", monitor["/ActionAdware"]);

            // Another word chosen and stored: the box offers its own list again.
            open_settings();
            pick_word("warlin_infected_combobox", "move");
            click("apply_button");
            EXPECT_EQ("move", read_ini(monitor_conf)["/InfectedFiles"]);
            EXPECT_EQ((words{"report", "cure", "move", "delete"}), words_of("warlin_infected_combobox"));
            EXPECT_FALSE(apply_lit());
        },
        recording_schedules(calls)));
}

// A stored answer that the window cannot show leaves that box empty, and the
// monitor's other boxes still show what their file holds; Apply then writes
// neither an old word over it nor over them.
TEST(SettingsWindow, AStoredAnswerTheWindowCannotShowIsKeptAndStopsNoOtherBox) {
    home_t home;
    const std::string calls = home.calls();
    const std::string monitor_conf = home.monitor_conf();
    EXPECT_TRUE(app_passes(
        home.path, {},
        [=] {
            open_settings();
            pel::warlin_conf_t& conf = *pel::pel_main()->warlin_conf();
            conf.ActionJokes = "zap";
            conf.ActionRiskware = "truncate";
            EXPECT_THROW(settings().show_stored(), std::exception);
            EXPECT_EQ("", shown_word("warlin_jokes_combobox"));
            EXPECT_EQ("delete", shown_word("warlin_riskware_combobox"));
            EXPECT_FALSE(apply_lit());

            set_number("notify_timeout_hscale", 42);
            click("apply_button");
            EXPECT_FALSE(apply_lit());
            std::map<std::string, std::string> monitor = read_ini(monitor_conf);
            EXPECT_EQ("zap", monitor["/ActionJokes"]);
            EXPECT_EQ("truncate", monitor["/ActionRiskware"]);
        },
        recording_schedules(calls)));
}

// Apply or OK that cannot store the settings says why and keeps the window,
// its edits and a lit Apply; once the cause is gone OK stores and closes.
TEST(SettingsWindow, AFailingApplyOrOkSaysSoAndKeepsTheWindowOpen) {
    home_t home;
    const std::string calls = home.calls();
    const std::string main_conf = home.main_conf(), engine = home.engine_conf();
    EXPECT_TRUE(app_passes(
        home.path, {},
        [=] {
            open_settings();
            set_number("notify_timeout_hscale", 42);
            // The engine's settings cannot be read.
            const std::string engine_text = read_file(engine);
            ASSERT_EQ(0, ::unlink(engine.c_str()));
            ASSERT_EQ(0, ::mkdir(engine.c_str(), 0700));
            for (const char* button : {"apply_button", "ok_button"}) {
                SCOPED_TRACE(button);
                message_answer_t message;
                click(button);
                EXPECT_TRUE(run_until([&] { return message.answered(); }));
                EXPECT_EQ(0u, message.text.find("Cannot store settings - ")) << message.text;
                EXPECT_NE(std::string::npos, message.text.find(engine)) << message.text;
                EXPECT_TRUE(visible(settings_window()));
                EXPECT_TRUE(apply_lit());
                EXPECT_EQ(42, number("notify_timeout_hscale"));
                EXPECT_NE("42", read_ini(main_conf)["/NotifyTimeout"]);
            }

            ASSERT_EQ(0, ::rmdir(engine.c_str()));
            std::ofstream(engine) << engine_text;
            click("ok_button");
            EXPECT_FALSE(visible(settings_window()));
            EXPECT_EQ("42", read_ini(main_conf)["/NotifyTimeout"]);
        },
        recording_schedules(calls)));
}

// ---- a store that fails ----------------------------------------------------------

// What the program holds of a few settings, and what their files say. The
// program must hold what its files hold: nothing it failed to store stays in
// force for Cancel to show or for a later store to write.
std::map<std::string, std::string> held() {
    const pel::pel_conf_t& main = *pel::pel_main()->conf();
    const pel::warlin_conf_t& monitor = *pel::pel_main()->warlin_conf();
    return {{"/NotifyTimeout", std::to_string(main.NotifyTimeout)},
            {"/UpdateType", std::to_string(main.UpdateType)},
            {"monitor/ScanFileTimeout", std::to_string(monitor.ScanFileTimeout)},
            {"monitor/ActionJokes", monitor.ActionJokes},
            {"monitor/ActionHacktools", monitor.ActionHacktools}};
}
// A file kept aside while a folder blocks its place (below) is read there.
std::map<std::string, std::string> read_settings(const std::string& path) {
    struct stat st;
    const bool blocked = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return read_ini(blocked ? path + ".kept" : path);
}
std::map<std::string, std::string> stored(const std::string& main_conf, const std::string& monitor_conf) {
    std::map<std::string, std::string> main = read_settings(main_conf), monitor = read_settings(monitor_conf);
    return {{"/NotifyTimeout", main["/NotifyTimeout"]},
            {"/UpdateType", main["/UpdateType"]},
            {"monitor/ScanFileTimeout", monitor["/ScanFileTimeout"]},
            {"monitor/ActionJokes", monitor["/ActionJokes"]},
            {"monitor/ActionHacktools", monitor["/ActionHacktools"]}};
}

// A folder where a settings file belongs: not even root can replace it.
void block(const std::string& path) {
    ASSERT_EQ(0, ::rename(path.c_str(), (path + ".kept").c_str()));
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
}
void unblock(const std::string& path) {
    ASSERT_EQ(0, ::rmdir(path.c_str()));
    ASSERT_EQ(0, ::rename((path + ".kept").c_str(), path.c_str()));
}

// Each way the program stores settings it took from a person, failing at
// each file it writes: Apply (the engine's file, the monitor's, the main
// one) and a pop-up's choice for all files. Afterwards the program holds
// what its files hold, Cancel shows that, and the next stores (a pop-up's
// choice, an Apply) write nothing that failed.
TEST(SettingsWindow, AStoreThatFailsLeavesTheProgramHoldingWhatItsFilesSay) {
    home_t home("NotifyTimeout = 15\nUpdateType = 0\n",
                "ScanFileTimeout = 2\nInfectedFiles = report\nActionAdware = report\nActionDialers = report\n"
                "ActionJokes = report\nActionRiskware = report\nActionHacktools = report\n");
    const std::string calls = home.calls();
    const std::string main_conf = home.main_conf(), monitor_conf = home.monitor_conf(), engine = home.engine_conf();
    const struct {
        const char* name;
        std::string blocked;
        const char* threat;      // the choice for all files that fails; none: an Apply
        const char* next_threat; // the choice for all files stored next
    } cases[] = {
        {"Apply, the engine's file", engine, nullptr, "5"},
        {"Apply, the monitor's file", monitor_conf, nullptr, "6"},
        {"Apply, the main file", main_conf, nullptr, "8"},
        {"a choice for all files, the monitor's file", monitor_conf, "9", "9"},
    };
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            // The scanning daemon reads the engine's file as it starts: it is
            // up before that file is blocked.
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            int stored_edits = 0;
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                const std::string cron_before = read_file(calls);
                block(c.blocked);
                if (c.threat) {
                    const std::string path = home.path + "/threat-" + c.threat + ".com";
                    std::ofstream(path) << "virus";
                    ASSERT_EQ("no reply", notify(path, c.threat));
                    ASSERT_TRUE(popup_for(path));
                    answer(popup(), 2, true); // delete
                    EXPECT_TRUE(run_until([] { return popups().empty(); }));
                    EXPECT_TRUE(journaled(pel::notify::errors, "Warlin Guard",
                                          "Failed to open config file for saving:" + c.blocked + " - Is a directory"));
                } else {
                    open_settings();
                    set_number("notify_timeout_hscale", 40 + ++stored_edits);
                    set_number("warlin_maxtime_spinbutton", 10 + stored_edits);
                    pick_word("warlin_jokes_combobox", "move");
                    tick("every_radiobutton", true);
                    message_answer_t message;
                    click("apply_button");
                    EXPECT_TRUE(run_until([&] { return message.answered(); }));
                    EXPECT_TRUE(apply_lit());
                }
                EXPECT_EQ(stored(main_conf, monitor_conf), held());
                // A file that fails installs no schedule either.
                EXPECT_EQ(cron_before, read_file(calls));

                if (!c.threat) {
                    click("cancel_button");
                    open_settings();
                    EXPECT_EQ(pel::pel_main()->conf()->NotifyTimeout, number("notify_timeout_hscale"));
                    EXPECT_EQ(pel::pel_main()->warlin_conf()->ScanFileTimeout, number("warlin_maxtime_spinbutton"));
                    EXPECT_EQ(pel::pel_main()->conf()->UpdateType == 0, ticked("auto_radiobutton"));
                    EXPECT_FALSE(apply_lit());
                }
                unblock(c.blocked);

                // A choice for all files stores the monitor's settings, an
                // Apply both.
                const std::string next = home.path + "/next-" + std::string(c.next_threat) + ".com";
                std::ofstream(next) << "virus";
                ASSERT_EQ("no reply", notify(next, c.next_threat));
                ASSERT_TRUE(popup_for(next));
                answer(popup(), 2, true);
                EXPECT_TRUE(run_until([] { return popups().empty(); }));
                EXPECT_EQ(stored(main_conf, monitor_conf), held());
                open_settings();
                set_number("quarantine_timeout_hscale", 20 + stored_edits);
                click("ok_button");
                EXPECT_FALSE(visible(settings_window()));
                EXPECT_EQ(stored(main_conf, monitor_conf), held());
            }
            // No failed Apply stored anything of its edits; the choices for
            // all files stored after each are kept.
            const std::map<std::string, std::string> now = held();
            EXPECT_EQ("15", now.at("/NotifyTimeout"));
            EXPECT_EQ("0", now.at("/UpdateType"));
            EXPECT_EQ("2", now.at("monitor/ScanFileTimeout"));
            EXPECT_EQ("report", now.at("monitor/ActionJokes"));
            EXPECT_EQ("truncate", now.at("monitor/ActionHacktools"));
        },
        recording_schedules(calls)));
}

// A number that is no value its control can hold is shown, and stored at the
// next Apply, as the packaged value: not as its first digits, not clamped.
TEST(SettingsWindow, BadNumbersAreShownAndStoredAsThePackagedValues) {
    home_t home("ScannerMaxFileSizeToScan = 1e99\nQuarantineSize = -5\nProxyPort = abc\nPlaySoundTo = 24\n",
                "ScanFileTimeout = 99999999999999999999\n");
    const std::string calls = home.calls();
    const std::string main_conf = home.main_conf(), monitor_conf = home.monitor_conf(), engine = home.engine_conf();
    EXPECT_TRUE(app_passes(
        home.path, {},
        [=] {
            open_settings();
            EXPECT_EQ(0, number("scanner_maxfilesize_spinbutton"));
            EXPECT_EQ(10, number("quarantine_size_hscale"));
            EXPECT_EQ(3128, number("http_port_spinbutton"));
            EXPECT_EQ(20, number("play_to_spinbutton"));
            EXPECT_EQ(60, number("warlin_maxtime_spinbutton"));
            EXPECT_FALSE(apply_lit());

            set_number("notify_timeout_hscale", 42);
            click("apply_button");
            std::map<std::string, std::string> main = read_ini(main_conf);
            EXPECT_EQ("0", main["/ScannerMaxFileSizeToScan"]);
            EXPECT_EQ("10", main["/QuarantineSize"]);
            EXPECT_EQ("3128", main["/ProxyPort"]);
            EXPECT_EQ("20", main["/PlaySoundTo"]);
            EXPECT_EQ("42", main["/NotifyTimeout"]);
            EXPECT_EQ("60", read_ini(monitor_conf)["/ScanFileTimeout"]);
            EXPECT_EQ("3600", read_ini(engine)["Daemon/FileTimeout"]);
        },
        recording_schedules(calls)));
}

// ---- greyed pages, Defaults and stored pop-up answers -----------------------------

TEST(SettingsWindow, GreyedMonitorPagesShowWhatIsStoredAndDefaultsPassThemBy) {
    home_t home("NotifyTimeout = 42\n", "InfectedFiles = cure\n");
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        open_settings();
        EXPECT_FALSE(visible(sw("warlin_conf_block_label")));
        settings().set_warlin_page_sensitive(false);
        EXPECT_TRUE(visible(sw("warlin_conf_block_label")));
        EXPECT_FALSE(sensitive("warlin_page_1"));
        EXPECT_FALSE(sensitive("warlin_page_2"));
        EXPECT_TRUE(sensitive("scanner_page_1"));

        // An answer stored meanwhile reaches the greyed page.
        pel::warlin_conf_t& stored = *pel::pel_main()->warlin_conf();
        stored.InfectedFiles = "remove";
        settings().show_stored();
        EXPECT_EQ("delete", shown_word("warlin_infected_combobox"));
        EXPECT_FALSE(apply_lit());

        // Defaults reach only the pages that may be edited.
        click("set_default_button");
        EXPECT_EQ("delete", shown_word("warlin_infected_combobox"));
        EXPECT_EQ(10, number("notify_timeout_hscale"));
        EXPECT_TRUE(apply_lit());

        settings().set_warlin_page_sensitive(true);
        EXPECT_FALSE(visible(sw("warlin_conf_block_label")));
        EXPECT_TRUE(sensitive("warlin_page_1"));
        EXPECT_EQ("delete", shown_word("warlin_infected_combobox"));
        // The other pending edit stays pending.
        EXPECT_TRUE(apply_lit());
        click("cancel_button");
        EXPECT_EQ(42, number("notify_timeout_hscale"));

        // A stored answer alone leaves nothing to apply.
        stored.InfectedFiles = "report";
        settings().show_stored();
        EXPECT_EQ("report", shown_word("warlin_infected_combobox"));
        EXPECT_FALSE(apply_lit());

        // Greyed scanner and updater pages say so too.
        settings().set_scanner_page_sensitive(false);
        settings().set_updater_page_sensitive(false);
        EXPECT_TRUE(visible(sw("scanner_conf_block_label")));
        EXPECT_TRUE(visible(sw("updater_conf_block_label")));
        EXPECT_FALSE(sensitive("scanner_page_3"));
        EXPECT_FALSE(sensitive("updater_page_2"));
    }));
}

// Pages greyed because the central server withholds the right to change
// them: none of their rows is taken from the window. What the page showed
// before it was greyed, edited or not, and a value stored meanwhile (a
// pop-up's choice for all files) stay as stored, and no schedule is
// installed from a greyed page.
TEST(SettingsWindow, AGreyedPageWritesNothingOfItsOwn) {
    home_t home("ScannerScanFileTimeout = 60\nUpdateType = 0\nProxyPort = 3128\nNotifyTimeout = 15\n",
                "ScanFileTimeout = 2\nInfectedFiles = report\n");
    const std::string calls = home.calls();
    const std::string main_conf = home.main_conf(), monitor_conf = home.monitor_conf();
    typedef void (pel::settings_t::*grey_t)(bool);
    const struct {
        const char* page;
        grey_t grey;
        std::function<void()> edit;
        std::map<std::string, std::string> kept; // "main" or "monitor", "/" and the key
    } cases[] = {
        {"monitor",
         &pel::settings_t::set_warlin_page_sensitive,
         [] {
             set_number("warlin_maxtime_spinbutton", 9);
             pick_word("warlin_infected_combobox", "move");
         },
         {{"monitor/ScanFileTimeout", "2"}, {"monitor/InfectedFiles", "report"}}},
        {"scanner",
         &pel::settings_t::set_scanner_page_sensitive,
         [] { set_number("scanner_maxtime_spinbutton", 9); },
         {{"main/ScannerScanFileTimeout", "60"}}},
        {"updater",
         &pel::settings_t::set_updater_page_sensitive,
         [] {
             tick("every_radiobutton", true);
             set_number("http_port_spinbutton", 8080);
         },
         {{"main/UpdateType", "0"}, {"main/ProxyPort", "3128"}}},
    };
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            auto file_value = [&](const std::string& where) {
                const std::string::size_type slash = where.find('/');
                const std::string file = where.substr(0, slash) == "main" ? main_conf : monitor_conf;
                return read_ini(file)[where.substr(slash)];
            };
            int notify_timeout = 15;
            for (const auto& c : cases) {
                SCOPED_TRACE(c.page);
                open_settings();
                c.edit();
                (settings().*c.grey)(false);
                set_number("notify_timeout_hscale", ++notify_timeout);
                click("ok_button");
                EXPECT_FALSE(visible(settings_window()));
                EXPECT_EQ(std::to_string(notify_timeout), read_ini(main_conf)["/NotifyTimeout"]);
                for (const auto& k : c.kept)
                    EXPECT_EQ(k.second, file_value(k.first)) << k.first;
                EXPECT_EQ(std::string::npos, read_file(calls).find("update-system-crontab.sh")) << read_file(calls);
                (settings().*c.grey)(true);
                open_settings();
                click("cancel_button");
            }

            // The monitor's page greyed: "ignore" for all infected files is
            // stored, and an OK after an edit elsewhere leaves it stored.
            settings().set_warlin_page_sensitive(false);
            const std::string path = home.path + "/threat.com";
            std::ofstream(path) << "virus";
            ASSERT_EQ("no reply", notify(path, "1"));
            ASSERT_TRUE(popup_for(path));
            answer(popup(), 3, true); // ignore
            EXPECT_TRUE(run_until([] { return popups().empty(); }));
            EXPECT_EQ("pass", file_value("monitor/InfectedFiles"));
            open_settings();
            set_number("notify_timeout_hscale", ++notify_timeout);
            click("ok_button");
            EXPECT_EQ(std::to_string(notify_timeout), read_ini(main_conf)["/NotifyTimeout"]);
            EXPECT_EQ("pass", file_value("monitor/InfectedFiles"));
            EXPECT_EQ("pass", pel::pel_main()->warlin_conf()->InfectedFiles);
        },
        recording_schedules(calls)));
}

// ---- stores made elsewhere ------------------------------------------------------------

// Whatever stores the settings, and whenever a page is greyed or given back,
// a row the person left alone shows what is stored; a row whose stored value
// changed under an edit shows the new value; other edits stay; a greyed page
// shows what is stored and drops its edits. Each case ends with an OK after
// an edit of the Notifications page, and the files say what OK wrote. In
// central-protection mode, against the stand-in agent and monitor.
TEST(SettingsWindow, RowsFollowEveryStoreMadeElsewhereAndEveryLockOfTheirPage) {
    KxTestDir files;
    const std::string rights = files.file("rights"), agent_conf = files.file("config");
    const std::string all_granted = "47=1 48=1 50=1 51=1 52=1 54=1";
    write_text(rights, all_granted);
    write_text(agent_conf, "61 Warlin/ActionDialers=report\n7 Scanner/ScannerActionDialers=report\n");
    agent_test::agent_site_t site({"--status", "2", "0", "--rights-file", rights, "--config-file", agent_conf});
    monitored_t home("NotifyTimeout = 15\nScannerActionJokes = report\nScannerActionDialers = report\n",
                     "InfectedFiles = report\nActionAdware = report\nActionJokes = report\nActionDialers = report\n");
    const std::string main_conf = home.main_conf(), monitor_conf = home.monitor_conf();
    const std::string refused =
        "You are not allowed to change Warlin Guard settings: the choice applies to this file only.";

    struct row_t {
        const char* combo;
        const char* shown;    // after the store or the lock
        const char* key;      // "main/..." or "monitor/..."
        const char* after_ok; // in the file
    };
    struct case_t {
        const char* path;
        const char* rights;          // before the edits: the pages greyed or not
        std::function<void()> edit;  // as the person edits, before the path
        std::function<void()> store; // the store or the lock made elsewhere
        std::vector<row_t> rows;
    };

    EXPECT_TRUE(app_passes(home.path, {"-e", "-a", site.address(), "--tray"}, [&] {
        ASSERT_TRUE(pel::agent()->get_es_mode());
        ASSERT_TRUE(run_until([] { return pel::pel_main()->subscriber()->is_subscribed(); }));
        const std::string events = pel::pel_main()->subscriber()->get_addresses().at(0);
        const auto queue_passed = [] {
            bool ran = false;
            pel::pel_io->post([&ran] { ran = true; }, 0);
            return run_until([&] { return ran; });
        };
        // The agent's "rights changed": the rights reach the pages.
        const auto set_rights = [&](const std::string& items) {
            write_text(rights, items);
            const bool scanner = items.find("48=0") == std::string::npos;
            const bool monitor = items.find("51=0") == std::string::npos;
            agent_test::event_peer_t(events).send({2});
            return run_until(
                [&] { return sensitive("scanner_page_1") == scanner && sensitive("warlin_page_1") == monitor; });
        };
        // The agent's "configuration changed": both configurations read anew.
        const auto reread = [&] {
            const std::size_t before = agent_test::requests_of(site.record, 0x2003).size();
            agent_test::event_peer_t(events).send({1});
            return run_until([&] { return agent_test::requests_of(site.record, 0x2003).size() >= before + 2; }) &&
                   queue_passed();
        };
        // "For all files" in a pop-up of the monitor.
        const auto popup_for_all = [&](const std::string& name, const std::string& threat, int row) {
            const std::string path = home.path + "/" + name;
            std::ofstream(path) << "virus";
            ASSERT_EQ("no reply", notify(path, threat));
            ASSERT_TRUE(popup_for(path));
            answer(popup(), row, true);
            ASSERT_TRUE(run_until([] { return popups().empty(); }));
        };
        const case_t cases[] = {
            {"pop-up store",
             nullptr,
             [] {
                 pick_word("warlin_infected_combobox", "delete");
                 pick_word("warlin_jokes_combobox", "delete");
             },
             [&] {
                 popup_for_all("infected.com", "1", 1); // move
                 popup_for_all("adware.com", "5", 2);   // delete
             },
             {// Edited, and stored under the edit: the store wins.
              {"warlin_infected_combobox", "move", "monitor/InfectedFiles", "move"},
              // Edited, the store left it alone.
              {"warlin_jokes_combobox", "delete", "monitor/ActionJokes", "truncate"},
              // Not edited.
              {"warlin_adware_combobox", "delete", "monitor/ActionAdware", "truncate"}}},
            // Refused: the central server withholds the monitor's settings.
            {"pop-up store, monitor page greyed",
             "47=1 48=1 50=1 51=0 52=1 54=1",
             {},
             [&] {
                 popup_for_all("riskware.com", "8", 2); // delete
                 EXPECT_TRUE(journaled(pel::notify::errors, "Warlin Guard", refused));
             },
             {{"warlin_riskware_combobox", "report", "monitor/ActionRiskware", "report"},
              {"warlin_infected_combobox", "move", "monitor/InfectedFiles", "move"}}},
            {"agent re-read without a change",
             "47=1 48=0 50=1 51=1 52=1 54=1",
             [] {
                 pick_word("warlin_jokes_combobox", "move");
                 pick_word("warlin_dialers_combobox", "ignore");
             },
             [&] { EXPECT_TRUE(reread()); },
             {{"warlin_jokes_combobox", "move", "monitor/ActionJokes", "move"},
              {"warlin_dialers_combobox", "ignore", "monitor/ActionDialers", "pass"},
              {"warlin_adware_combobox", "delete", "monitor/ActionAdware", "truncate"},
              {"scanner_jokes_combobox", "report", "main/ScannerActionJokes", "report"}}},
            {"agent re-read with a change",
             "47=1 48=0 50=1 51=1 52=1 54=1",
             [] {
                 pick_word("warlin_jokes_combobox", "delete");
                 pick_word("warlin_dialers_combobox", "delete");
             },
             [&] {
                 write_text(agent_conf,
                            "61 Warlin/ActionDialers=move\n61 Warlin/ActionAdware=report\n"
                            "7 Scanner/ScannerActionDialers=truncate\n");
                 EXPECT_TRUE(reread());
             },
             {// Edited, and changed by the agent: the agent's value wins.
              {"warlin_dialers_combobox", "move", "monitor/ActionDialers", "move"},
              {"warlin_jokes_combobox", "delete", "monitor/ActionJokes", "truncate"},
              {"warlin_adware_combobox", "report", "monitor/ActionAdware", "report"},
              {"scanner_dialers_combobox", "delete", "main/ScannerActionDialers", "truncate"}}},
            {"pages greyed",
             nullptr,
             [] {
                 pick_word("warlin_jokes_combobox", "move");
                 pick_word("scanner_jokes_combobox", "delete");
             },
             [&] { EXPECT_TRUE(set_rights("47=1 48=0 50=1 51=0 52=1 54=1")); },
             {{"warlin_jokes_combobox", "delete", "monitor/ActionJokes", "truncate"},
              {"scanner_jokes_combobox", "report", "main/ScannerActionJokes", "report"},
              {"warlin_adware_combobox", "report", "monitor/ActionAdware", "report"}}},
            {"pages given back",
             nullptr,
             [&] {
                 pick_word("warlin_jokes_combobox", "move");
                 pick_word("scanner_jokes_combobox", "delete");
                 EXPECT_TRUE(set_rights("47=1 48=0 50=1 51=0 52=1 54=1"));
             },
             [&] { EXPECT_TRUE(set_rights(all_granted)); },
             {{"warlin_jokes_combobox", "delete", "monitor/ActionJokes", "truncate"},
              {"scanner_jokes_combobox", "report", "main/ScannerActionJokes", "report"},
              {"warlin_adware_combobox", "report", "monitor/ActionAdware", "report"},
              {"scanner_dialers_combobox", "delete", "main/ScannerActionDialers", "truncate"}}},
        };
        auto file_value = [&](const std::string& where) {
            const std::string::size_type slash = where.find('/');
            const std::string file = where.substr(0, slash) == "main" ? main_conf : monitor_conf;
            return read_ini(file)[where.substr(slash)];
        };
        int notify_timeout = 15;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            ASSERT_TRUE(set_rights(c.rights ? c.rights : all_granted));
            open_settings();
            if (c.edit)
                c.edit();
            c.store();
            for (const row_t& r : c.rows)
                EXPECT_EQ(r.shown, shown_word(r.combo)) << r.combo;
            // The monitor's actions as the window shows them, to be looked at.
            if (const char* shots = std::getenv("KAVEX_SHOTS_DIR")) {
                GtkNotebook* pages = GTK_NOTEBOOK(sw("settings_notebook"));
                for (int i = 0; i < gtk_notebook_get_n_pages(pages); ++i)
                    if (gtk_widget_is_ancestor(sw("warlin_notebook"), gtk_notebook_get_nth_page(pages, i)))
                        gtk_notebook_set_current_page(pages, i);
                gtk_notebook_set_current_page(GTK_NOTEBOOK(sw("warlin_notebook")), 0);
                ASSERT_TRUE(kavex_test::run_until_idle());
                gdk_display_sync(gdk_display_get_default());
                const std::string cmd =
                    "import -window root '" + std::string(shots) + "/rows-" + std::to_string(&c - cases + 1) + ".png'";
                const int ignored = std::system(cmd.c_str());
                (void)ignored;
            }
            set_number("notify_timeout_hscale", ++notify_timeout);
            click("ok_button");
            EXPECT_FALSE(visible(settings_window()));
            EXPECT_EQ(std::to_string(notify_timeout), read_ini(main_conf)["/NotifyTimeout"]);
            for (const row_t& r : c.rows)
                EXPECT_EQ(r.after_ok, file_value(r.key)) << r.key;
        }
    }));
}

// ---- the quarantine's size limit ---------------------------------------------------

TEST(SettingsWindow, TheQuarantineLimitIsShownAsASizeOfTheFreeSpace) {
    home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        open_settings();
        set_number("quarantine_size_hscale", 0);
        EXPECT_EQ("0.0 bytes", label("quarantine_size"));
        set_number("quarantine_size_hscale", 100);
        EXPECT_TRUE(std::regex_match(label("quarantine_size"), std::regex("[0-9]+\\.[0-9] (GB|MB|KB|bytes)")))
            << label("quarantine_size");
        EXPECT_NE("0.0 bytes", label("quarantine_size"));
    }));
}

// ---- pop-ups and sounds -------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

TEST(SettingsWindow, JournalRecordsPopUpAndSoundAsTheSettingsSay) {
    pel_test::temp_home_t scratch;
    const std::string played = scratch.path + "/played";
    const std::string recorder = scratch.path + "/recorder.sh";
    std::ofstream(recorder) << "#!/bin/sh\necho \"$1\" >> '" << played << "'\n";
    ::chmod(recorder.c_str(), 0700);
    home_t home(
        "Notify = yes\nPlaySound = yes\nPlaySoundInterval = no\nSoundUseCommand = yes\nSoundCommand = " + recorder +
        "\nSounds = 0:1:0:,0:1:1:,0:1:2:,0:1:3:,0:1:4:,0:0:5:,1:1:6:/sounds/error.oga,0:0:7:,0:1:8:\n");
    EXPECT_TRUE(app_passes(home.path, {}, [played] {
        GtkWidget* popup = pel::pel_main()->component("Journal")->xml_form()->xml()->get("notify_window");
        pel::journal()->mess(pel::notify::errors, "Pelmora", "first failure");
        EXPECT_TRUE(run_until([&] { return visible(popup); }));
        EXPECT_TRUE(run_until([&] { return lines_of(played).size() == 1; }));
        EXPECT_EQ(std::vector<std::string>{"/sounds/error.oga"}, lines_of(played));
        const time_t first = time(nullptr);
        gtk_widget_hide(popup);

        open_settings();
        tick("show_notifies_checkbutton", false);
        tick("play_sound_checkbutton", false);
        click("ok_button");
        pel::journal()->mess(pel::notify::errors, "Pelmora", "second failure");
        EXPECT_TRUE(journaled(pel::notify::errors, "Pelmora", "second failure"));
        // Records reach the pop-up in order: one after it has been handled too.
        pel::journal()->mess(pel::notify::info, "Pelmora", "marker");
        EXPECT_TRUE(journaled(pel::notify::info, "Pelmora", "marker"));
        EXPECT_FALSE(visible(popup));
        // A sound the page's own button plays (once a new second has begun)
        // shows when every earlier command would have run.
        EXPECT_TRUE(run_until([&] { return time(nullptr) > first; }));
        pel::pel_sound_t::instance().play_file("/sounds/marker.oga");
        EXPECT_TRUE(run_until([&] { return lines_of(played).size() >= 2; }));
        EXPECT_EQ((std::vector<std::string>{"/sounds/error.oga", "/sounds/marker.oga"}), lines_of(played));
    }));
}

// ---- the lists of excluded folders ---------------------------------------------------

int rows_of(const char* view) {
    return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(sw(view))), nullptr);
}

void select_rows(const char* view, std::vector<int> rows) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(sw(view)));
    gtk_tree_selection_unselect_all(selection);
    for (int row : rows) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    }
}

// The right button released over a list, on the page that shows it.
void right_click(const char* view, const char* notebook, int page) {
    gtk_notebook_set_current_page(
        GTK_NOTEBOOK(sw("settings_notebook")),
        gtk_notebook_page_num(GTK_NOTEBOOK(sw("settings_notebook")), gtk_widget_get_parent(sw(notebook))));
    gtk_notebook_set_current_page(GTK_NOTEBOOK(sw(notebook)), page);
    ASSERT_TRUE(run_until([view] { return gtk_widget_get_mapped(sw(view)); }));
    GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(sw(view)))));
    event->button.button = 3;
    event->button.x = event->button.y = 5000; // below the rows
    gboolean handled = FALSE;
    g_signal_emit_by_name(sw(view), "button-release-event", event, &handled);
    gdk_event_free(event);
    gtk_menu_popdown(GTK_MENU(sw("list_editor_menu")));
}

TEST(SettingsWindow, ExclusionButtonsFollowTheSelectionAndEditTheList) {
    // As stored: the folders that are always excluded are written with the
    // list.
    home_t home("", "ExcludedPaths = /proc,/srv,/home/shared,/dev\n");
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        open_settings();
        ASSERT_EQ(4, rows_of("warlin_excluded_treeview"));
        select_rows("warlin_excluded_treeview", {});
        EXPECT_FALSE(sensitive("warlin_choose_exc_button"));
        EXPECT_FALSE(sensitive("warlin_remove_exc_button"));
        EXPECT_TRUE(sensitive("warlin_add_exc_button"));
        // "/proc" is never removed: selected alone it allows nothing.
        select_rows("warlin_excluded_treeview", {0});
        EXPECT_FALSE(sensitive("warlin_remove_exc_button"));
        select_rows("warlin_excluded_treeview", {1});
        EXPECT_TRUE(sensitive("warlin_choose_exc_button"));
        EXPECT_TRUE(sensitive("warlin_remove_exc_button"));
        select_rows("warlin_excluded_treeview", {1, 2});
        EXPECT_FALSE(sensitive("warlin_choose_exc_button"));
        EXPECT_TRUE(sensitive("warlin_remove_exc_button"));
        click("warlin_remove_exc_button");
        EXPECT_EQ(2, rows_of("warlin_excluded_treeview"));
        EXPECT_TRUE(apply_lit());
        click("ok_button");
        EXPECT_EQ((std::vector<std::string>{"/proc", "/dev"}), pel::pel_main()->warlin_conf()->ExcludedPaths);
        // The scanner's list has buttons of its own.
        select_rows("scanner_excluded_treeview", {});
        EXPECT_FALSE(sensitive("scanner_remove_exc_button"));

        // The pop-up menu acts on the list it was last shown for.
        ASSERT_EQ(3, rows_of("scanner_excluded_treeview")); // "/proc", "/dev", "/sys"
        select_rows("scanner_excluded_treeview", {2});
        right_click("scanner_excluded_treeview", "scanner_notebook", 2);
        EXPECT_TRUE(sensitive("menuitem_choose"));
        EXPECT_TRUE(sensitive("menuitem_remove"));
        gtk_menu_item_activate(GTK_MENU_ITEM(sw("menuitem_remove")));
        EXPECT_EQ(2, rows_of("scanner_excluded_treeview"));
        EXPECT_EQ(2, rows_of("warlin_excluded_treeview"));
        select_rows("warlin_excluded_treeview", {});
        right_click("warlin_excluded_treeview", "warlin_notebook", 1);
        EXPECT_FALSE(sensitive("menuitem_choose"));
        EXPECT_FALSE(sensitive("menuitem_remove"));
    }));
}

// ---- how it looks ----------------------------------------------------------------------

// Every page fits a 1024x768 screen. With KAVEX_SHOTS_DIR set, each page is
// also photographed there, to be looked at.
TEST(SettingsWindow, EveryPageFitsASmallScreen) {
    home_t home;
    // Started in the tray: the main window stays out of the pictures.
    EXPECT_TRUE(app_passes(home.path, {"-t"}, [] {
        open_settings();
        const char* shots = std::getenv("KAVEX_SHOTS_DIR");
        int shot = 0;
        auto look = [&](const std::string& page) {
            SCOPED_TRACE(page);
            GtkRequisition wanted;
            gtk_widget_size_request(settings_window(), &wanted);
            EXPECT_LE(wanted.width, 1024);
            EXPECT_LE(wanted.height, 768 - 40); // a panel and the title bar
            if (!shots)
                return;
            // Drawn before the picture is taken.
            while (gtk_events_pending())
                gtk_main_iteration();
            gdk_window_invalidate_rect(settings_window()->window, nullptr, TRUE);
            gdk_window_process_updates(settings_window()->window, TRUE);
            gdk_display_sync(gdk_display_get_default());
            const std::string cmd =
                "import -window root '" + std::string(shots) + "/settings-" + std::to_string(++shot) + ".png'";
            // Its status may go to the program's child reaper.
            const int ignored = std::system(cmd.c_str());
            (void)ignored;
        };
        GtkNotebook* pages = GTK_NOTEBOOK(sw("settings_notebook"));
        for (int i = 0; i < gtk_notebook_get_n_pages(pages); ++i) {
            gtk_notebook_set_current_page(pages, i);
            GtkWidget* page = gtk_notebook_get_nth_page(pages, i);
            const std::string name = gtk_notebook_get_tab_label_text(pages, page);
            const char* inner_names[] = {"warlin_notebook", "scanner_notebook", "updater_notebook"};
            GtkNotebook* inner = nullptr;
            for (const char* n : inner_names)
                if (gtk_widget_is_ancestor(sw(n), page))
                    inner = GTK_NOTEBOOK(sw(n));
            if (!inner) {
                look(name);
                continue;
            }
            for (int j = 0; j < gtk_notebook_get_n_pages(inner); ++j) {
                gtk_notebook_set_current_page(inner, j);
                look(name + " / " + gtk_notebook_get_tab_label_text(inner, gtk_notebook_get_nth_page(inner, j)));
            }
        }
    }));
}

} // namespace
