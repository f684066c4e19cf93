// Central-protection mode in the running program: the status pass at
// start-up and after a switch of the mode, and the agent's events, pushed to
// the program's own sockets, reaching the real main window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "agent/agent_events_support.h"
#include "agent/agent_subscriber.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "base/xml_form.h"
#include "conf/conf_log_mask.h"
#include "conf/pel_conf.h"
#include "base/values.h"
#include "base/conditions.h"
#include "base/storable_map.h"
#include "base/store_soon.h"
#include "base/pel_io.h"
#include "core/main_window_handlers.h"
#include "core/pel_main_agent.h"
#include "journaled.h"
#include "monitor/warlin_api.h"
#include "monitor/warlin_conf.h"
#include "log_capture.h"
#include "pel_program.h"
#include "schedule_record.h"
#include "scanner/scanner_page.h"
#include "status_bar.h"
#include "journal/journal.h"
#include "windows/es_settings/es_helpers.h"

namespace {

using namespace app_test;
using agent_test::event_peer_t;
using agent_test::request_t;
using pel_test::exit_code;

std::string title() { return gtk_window_get_title(GTK_WINDOW(widget("window1"))); }
bool sensitive(const char* name) { return gtk_widget_get_sensitive(widget(name)); }

int journal_count(const std::string& text) {
    int n = 0;
    for (const pel::message_t& m : pel::journal()->get_messages())
        n += m.type == pel::notify::important_message && m.component == "Pelmora" && m.text == text;
    return n;
}

// Every record made so far has reached the journal once this one has.
void settle_journal() {
    static int marks = 0;
    const std::string mark = "mark " + std::to_string(++marks);
    pel::journal()->mess(pel::notify::info, "Pelmora", mark);
    ASSERT_TRUE(journaled(pel::notify::info, "Pelmora", mark));
}

// Runs the main loop until a job posted now has run: whatever the queue held
// before it has run too.
bool queue_passed() {
    bool ran = false;
    pel::pel_io->post([&ran] { ran = true; }, 0);
    return run_until([&] { return ran; });
}

std::size_t count_of(const std::string& record, std::initializer_list<unsigned> ids) {
    std::size_t n = 0;
    for (const request_t& r : agent_test::requests(record))
        for (unsigned id : ids)
            n += r.id == id;
    return n;
}

const std::initializer_list<unsigned> subscription_ids = {0x2012, 0x2010};

bool log_has(const kavex_test::log_capture& log, unsigned long priority, const std::string& text) {
    return run_until([&] { return log.has(priority, text); });
}

int lines_of(const kavex_test::log_capture& log, const std::string& text) {
    int n = 0;
    for (const auto& l : log.lines())
        n += l.second == text;
    return n;
}

// Whether every thread of the process has stopped. SIGSTOP is taken by one
// thread, which then stops the others; until it has (on a loaded machine,
// long enough for a request or two), they still answer.
bool stopped(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        // The state follows the name, which is in parentheses.
        const std::string stat = read_text(task.path().string() + "/stat");
        const std::string::size_type end = stat.rfind(") ");
        if (end == std::string::npos || stat.compare(end + 2, 1, "T") != 0)
            return false;
    }
    return true;
}

std::string scanner_socket() { return pel::pel_main()->subscriber()->get_addresses().at(0); }

// Runs `body` in kavex-pel started in central-protection mode against the
// stand-in agent, its log at level info captured from the start into `log`;
// the child's exit code.
int run_central(const agent_test::agent_site_t& site, std::unique_ptr<kavex_test::log_capture>& log,
                const std::function<void()>& body, const std::function<void()>& before_init = {}) {
    quiet_home_t home;
    const int status = run_app(home.path, {"-e", "--tray", "-a", site.address(), "-d", "info"}, body, [&] {
        write_bases_stamp(0);
        if (before_init)
            before_init();
        log.reset(new kavex_test::log_capture);
    });
    return exit_code(status);
}

} // namespace

TEST(EsMode, StatusPassesAndModeSwitchInTheMainWindow) {
    agent_test::agent_site_t site;
    std::unique_ptr<kavex_test::log_capture> log;
    const int status = run_central(site, log, [&] {
        ASSERT_TRUE(pel::agent()->get_es_mode());
        EXPECT_EQ("Kavex for Linux central protection mode", title());
        EXPECT_FALSE(sensitive("update_menuitem"));
        EXPECT_EQ("1", pel::conditions()->data()["ESMode"]);
        settle_journal();
        EXPECT_EQ(1, journal_count("Central protection mode is activated"));
        EXPECT_TRUE(pel::pel_main()->subscriber()->is_subscribed());
        EXPECT_EQ(4u, count_of(site.record, subscription_ids));

        // However many passes ran, a renewed subscription reads the
        // configuration once.
        for (int i = 0; i < 10; ++i)
            pel::update_es_status();
        const std::size_t before_one = count_of(site.record, {0x2003});
        pel::agent_config_updated();
        const std::size_t one_reading = count_of(site.record, {0x2003}) - before_one;
        ASSERT_LT(0u, one_reading);
        const std::size_t before = count_of(site.record, {0x2003});
        pel::pel_main()->subscriber()->resubscribe();
        EXPECT_EQ(one_reading, count_of(site.record, {0x2003}) - before);
        settle_journal();
        EXPECT_EQ(1, journal_count("Central protection mode is activated"));

        // Off, then on again: the title, the stored mode, the tray's
        // update item, the journal and the per-user daemon settings
        // follow, the settings at once, the rest with the status pass.
        const std::string ini = pel::values::kavex_ini();
        const struct {
            bool es;
            const char* title;
            std::string virus_base;
            const char* journaled;
            int journal_records;
        } switches[] = {{false, "Kavex for Linux", pel::values::bases(), "Central protection mode is not activated", 1},
                        {true, "Kavex for Linux central protection mode", pel::values::sys_bases(),
                         "Central protection mode is activated", 2}};
        for (const auto& c : switches) {
            SCOPED_TRACE(c.title);
            pel::agent()->set_es_mode(c.es);
            // The settings window's central-protection page follows at once
            // and tells the main window's status bar.
            if (c.es) {
                EXPECT_EQ(pel::es_settings::es_status_text(true, pel::agent()->get_status()), status_bar_text());
            }
            EXPECT_NE(std::string::npos, read_text(ini).find("VirusBase = " + c.virus_base + "/*.vdb"));
            ASSERT_TRUE(run_until([&] { return title() == c.title; }));
            EXPECT_EQ(c.es ? "1" : "0", pel::conditions()->data()["ESMode"]);
            EXPECT_EQ(!c.es, sensitive("update_menuitem"));
            settle_journal();
            EXPECT_EQ(c.journal_records, journal_count(c.journaled));
        }
        for (const auto& l : log->lines())
            EXPECT_EQ(std::string::npos, l.second.find("cannot initialize server for Agent")) << l.second;
    });
    EXPECT_EQ(body_passed, status);
}

TEST(EsMode, AgentEventsReachTheMainWindow) {
    KxTestDir files;
    const std::string status_file = files.file("status"), rights_file = files.file("rights");
    agent_test::agent_site_t site({"--status-file", status_file, "--rights-file", rights_file});
    std::unique_ptr<kavex_test::log_capture> log;
    const int status = run_central(
        site, log,
        [&] {
            ASSERT_TRUE(pel::agent()->get_es_mode());
            const std::string socket = scanner_socket();
            EXPECT_EQ(0140600u, agent_test::file_mode(socket));
            event_peer_t agent(socket);

            // Configuration while the agent is neither ok nor standalone:
            // nothing is read.
            write_text(status_file, "3 0");
            std::size_t configs = count_of(site.record, {0x2003});
            agent.send({1});
            ASSERT_TRUE(log_has(*log, 4, "Cannot change settings: agent is not ok!"));
            EXPECT_EQ(configs, count_of(site.record, {0x2003}));

            // Rights: the scan is refused, the start controls follow.
            write_text(status_file, "2 0");
            write_text(rights_file, "47=0 48=1 51=0");
            pel::pel_main()->sc_panel()->set_enable_scanning(true);
            agent.send({2});
            GtkWidget* start =
                pel::pel_main()->component("Scanner Panel")->xml_form()->xml()->get("enable_scanning_alignment");
            ASSERT_TRUE(run_until([&] { return !gtk_widget_get_sensitive(start); }));
            EXPECT_FALSE(pel::pel_main()->conf()->get_rights().get(pel_rights::run_linux_scan));
            EXPECT_TRUE(pel::pel_main()->conf()->get_rights().get(pel_rights::change_linux_scan_par));
            EXPECT_FALSE(pel::pel_main()->conf()->get_rights().get(pel_rights::change_linux_warlin_par));

            // New bases: the updater runs after the agent, and the time
            // stamp says now.
            const time_t before = time(nullptr);
            const std::string updates = std::string(getenv("HOME")) + "/updater.log";
            agent.send({5});
            ASSERT_TRUE(run_until([&] { return !read_text(updates).empty(); }));
            ASSERT_TRUE(queue_passed());
            const std::string stamp = read_text(pel::values::bases_timestamp());
            ASSERT_EQ(std::string::npos, stamp.find_first_not_of("0123456789")) << stamp;
            EXPECT_LE(before, std::atol(stamp.c_str()));
            EXPECT_GE(time(nullptr), std::atol(stamp.c_str()));

            // A closed session, on the wire or by the agent leaving, renews
            // the subscription each time.
            configs = count_of(site.record, subscription_ids);
            agent.send({99999});
            ASSERT_TRUE(run_until([&] { return count_of(site.record, subscription_ids) == configs + 4; }));
            {
                event_peer_t broken(socket);
                broken.send_bytes(std::string("\0\0", 2));
            }
            ASSERT_TRUE(run_until([&] { return count_of(site.record, subscription_ids) == configs + 8; }));
            ASSERT_TRUE(queue_passed());
            EXPECT_EQ(2, lines_of(*log, "agent sesion closed!"));

            // Status: the pass runs again and says how the server is.
            const int passes = lines_of(*log, "start es mode change");
            agent.send({3});
            ASSERT_TRUE(run_until([&] { return lines_of(*log, "start es mode change") == passes + 1; }));

            // A silent agent holds the GTK thread no longer than a request's
            // deadline: a job queued behind the event's runs after it.
            const int received = lines_of(*log, "Agent has received updated configuration");
            ::kill(site.agent->pid(), SIGSTOP);
            ASSERT_TRUE(run_until([&] { return stopped(site.agent->pid()); }));
            agent.send({1});
            ASSERT_TRUE(
                run_until([&] { return lines_of(*log, "Agent has received updated configuration") == received + 1; }));
            const auto sent = std::chrono::steady_clock::now();
            ASSERT_TRUE(queue_passed());
            const auto held = std::chrono::steady_clock::now() - sent;
            ::kill(site.agent->pid(), SIGCONT);
            EXPECT_GT(std::chrono::seconds(pel::pel_agent_t::request_timeout_seconds + 30), held);
            // The agent answers again before the last step. It also works
            // through the requests the program gave up on meanwhile (status
            // requests only, the agent being stopped before the first), and
            // until it answers, the program gives it a short deadline.
            ASSERT_TRUE(run_until([] { return pel::agent()->get_status().es_ok(); }));
            ASSERT_TRUE(queue_passed());

            // Last, since the Settings window's central-protection page
            // switches the mode off when a refresh finds the agent working
            // without a central server: a configuration then is neither read
            // nor refused.
            write_text(status_file, "1 0");
            configs = count_of(site.record, {0x2003});
            const int refused = lines_of(*log, "Cannot change settings: agent is not ok!");
            const int heard = lines_of(*log, "Agent has received updated configuration");
            agent.send({1});
            ASSERT_TRUE(
                run_until([&] { return lines_of(*log, "Agent has received updated configuration") == heard + 1; }));
            ASSERT_TRUE(queue_passed());
            EXPECT_EQ(configs, count_of(site.record, {0x2003}));
            EXPECT_EQ(refused, lines_of(*log, "Cannot change settings: agent is not ok!"));
        },
        [] {
            const std::string updates = std::string(getenv("HOME")) + "/updater.log";
            setenv("KAVEX_UPDATER_LOG", updates.c_str(), 1);
        });
    EXPECT_EQ(body_passed, status);
}

TEST(EsMode, AModeThatCouldNotBeStoredIsStoredAtTheNextPass) {
    agent_test::agent_site_t site;
    std::unique_ptr<kavex_test::log_capture> log;
    const int status = run_central(site, log, [&] {
        ASSERT_TRUE(pel::agent()->get_es_mode());
        const std::string file = pel::values::kavex_dir() + "/.condition";
        // What the next start will read; nothing without a file.
        const auto kept = [&] { return pel::storable_map_t(file, {}).data()["ESMode"]; };
        ASSERT_EQ("1", kept());
        // A folder where the file belongs: not even root can write it.
        ASSERT_EQ(0, ::unlink(file.c_str()));
        ASSERT_EQ(0, ::mkdir(file.c_str(), 0700));
        pel::agent()->set_es_mode(false);
        ASSERT_TRUE(run_until([] { return title() == "Kavex for Linux"; }));
        EXPECT_EQ("0", pel::conditions()->data()["ESMode"]);
        ASSERT_EQ(0, ::rmdir(file.c_str()));
        pel::update_es_status();
        EXPECT_EQ("0", kept());
    });
    EXPECT_EQ(body_passed, status);
}

// The agent brings a monitor word the program does not know beside one it
// knows: the one is taken, the other refused and named in the log; the
// monitor's file and the Settings window keep the word in force, and the
// window's next Apply writes it again.
TEST(EsMode, AWordTheProgramDoesNotKnowIsNotTakenFromTheAgent) {
    KxTestDir files;
    const std::string config_file = files.file("config");
    agent_test::agent_site_t site({"--config-file", config_file});
    std::unique_ptr<kavex_test::log_capture> log;
    const int status = run_central(site, log, [&] {
        ASSERT_TRUE(pel::agent()->get_es_mode());
        const pel::glade_xml_t* settings = pel::pel_main()->component("Settings")->xml_form()->xml();
        const auto shown = [settings](const char* name) {
            gchar* text = gtk_combo_box_get_active_text(GTK_COMBO_BOX(settings->get(name)));
            const std::string s = text ? text : "";
            g_free(text);
            return s;
        };
        const std::string conf = pel::pel_main()->warlin_conf()->conf_path_in_use;
        const std::string jokes = pel::pel_main()->warlin_conf()->ActionJokes;
        ASSERT_FALSE(jokes.empty());
        write_text(config_file, "61 Warlin/ActionJokes=zap\n61 Warlin/InfectedFiles=move\n");
        event_peer_t agent(scanner_socket());
        agent.send({1});
        ASSERT_TRUE(run_until([&] { return read_text(conf).find("\nInfectedFiles = move\n") != std::string::npos; }))
            << read_text(conf);
        EXPECT_NE(std::string::npos, read_text(conf).find("\nActionJokes = " + jokes + "\n")) << read_text(conf);
        EXPECT_EQ(jokes, pel::pel_main()->warlin_conf()->ActionJokes);
        EXPECT_EQ("move", shown("warlin_infected_combobox"));
        EXPECT_EQ(jokes, shown("warlin_jokes_combobox"));
        EXPECT_TRUE(log_has(*log, 4, "The agent's value of ActionJokes cannot be used and is not taken: 'zap'"));
        EXPECT_EQ(0, lines_of(*log, conf + ": ActionJokes = zap: unknown action:zap for combobox"));

        pel_icon_component_press_5(nullptr, nullptr);
        gtk_range_set_value(GTK_RANGE(settings->get("notify_timeout_hscale")), 42);
        gtk_button_clicked(GTK_BUTTON(settings->get("ok_button")));
        EXPECT_EQ(42, pel::pel_main()->conf()->NotifyTimeout);
        EXPECT_NE(std::string::npos, read_text(conf).find("\nActionJokes = " + jokes + "\n")) << read_text(conf);
        EXPECT_NE(std::string::npos, read_text(conf).find("\nInfectedFiles = move\n")) << read_text(conf);
    });
    EXPECT_EQ(body_passed, status);
}

namespace {

// One value the agent sends that the program refuses, in the agent's
// configuration file (where "\r" stands for a carriage return), with the
// key and the text its refusal shows, and the line of its settings file that
// stays.
struct refused_value_t {
    const char* what;
    std::string sent;
    const char* key;
    std::string shown;
    const char* file;
    std::string kept;
};

// The values one sending refuses, each key once, given the home and the
// agent the program starts with.
typedef std::function<std::vector<refused_value_t>(const monitored_home_t& home, const agent_test::agent_site_t& site)>
    refused_values_t;

// The agent sends the values: the central start, and each push that sends
// them again, names each in one log line, however often the values are read
// for it (the start's status pass and subscription; a push, and the renewed
// subscription when the agent's connection ends); the values in force stay
// in both settings files, at the next start, and in cron (no schedule
// script is called). The next start, told no address, reaches the agent and
// the monitor where the files say.
void check_refused_values(const refused_values_t& values) {
    monitored_home_t home;
    ASSERT_TRUE(home.monitor.ready);
    KxTestDir files;
    const std::string config_file = files.file("config"), calls = home.path + "/schedule-calls";
    agent_test::agent_site_t site({"--config-file", config_file});
    const std::vector<refused_value_t> refused = values(home, site);
    std::string sent = "7 Scanner/AutoScan=yes\n7 Scanner/UpdateType=1\n";
    for (const refused_value_t& r : refused)
        sent += r.sent + "\n";
    write_text(config_file, sent);
    const std::vector<std::string> central = {"-e", "--tray", "-a", site.address()};
    // Not the first start, and the schedules of the home's settings in cron.
    std::ofstream(home.kavex_dir() + "/.kavex-pel.started");
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf")
        << "#version: 2\nAutoScan = yes\nSchedule = 1 4 30\nUpdateType = 1\nUpdateTimeout = 120\n";
    write_schedule_record(home.kavex_dir());
    static kavex_test::log_capture* log = nullptr;
    const auto before_init = [&] {
        write_bases_stamp(0);
        setenv("KAVEX_SCHEDULE_LOG", calls.c_str(), 1);
        log = new kavex_test::log_capture;
    };
    // What the journal kept of the starts before this one.
    int journaled_before = 0;
    // Each value named as often as it was sent, in the log and the journal,
    // and nothing of it taken.
    const auto check = [&](int sendings) {
        for (const refused_value_t& r : refused) {
            SCOPED_TRACE(r.what);
            const std::string line =
                std::string("The agent's value of ") + r.key + " cannot be used and is not taken: '" + r.shown + "'";
            EXPECT_EQ(sendings, lines_of(*log, line));
            int journaled = 0;
            for (const pel::message_t& m : pel::journal()->get_messages())
                journaled += m.text == line && m.type == pel::notify::errors;
            EXPECT_EQ(journaled_before + sendings, journaled);
            const std::string text = read_text(home.kavex_dir() + "/" + r.file);
            EXPECT_EQ(std::string::npos, text.find('\r'));
            EXPECT_NE(std::string::npos, text.find("\n" + r.kept + "\n")) << text;
        }
        EXPECT_EQ("", read_text(calls));
        for (const pel::message_t& m : pel::journal()->get_messages())
            EXPECT_EQ(std::string::npos, m.text.find("Cannot store updater settings")) << m.text;
    };
    // The next start is told no address: it takes the agent's from the file.
    const std::vector<std::string> next = {"-e", "--tray"};
    for (const auto* start : {&central, &next}) {
        SCOPED_TRACE(start == &central ? "the central start" : "the next start");
        EXPECT_TRUE(app_passes(
            home.path, *start,
            [&] {
                // Subscribed, and what the subscription read again stored.
                ASSERT_TRUE(run_until([] { return pel::pel_main()->subscriber()->is_subscribed(); }));
                EXPECT_EQ(site.address(), pel::pel_main()->conf()->AgentAddress);
                EXPECT_EQ(pel::warlin_api_t::user_running, pel::pel_main()->warlin_api()->get_status());
                ASSERT_TRUE(queue_passed());
                check(1);
                // Both applications' values read since `asked`, and stored.
                const auto read_again = [&](std::size_t asked) {
                    ASSERT_TRUE(
                        run_until([&] { return agent_test::requests_of(site.record, 0x2003).size() >= asked + 2; }));
                    ASSERT_TRUE(queue_passed());
                };
                // The agent says its values changed, twice, and sends them
                // again each time; the end of its connection renews the
                // subscription, which reads them once more: the same
                // sending.
                for (int sendings = 2; sendings <= 3 && !::testing::Test::HasFailure(); ++sendings) {
                    std::unique_ptr<event_peer_t> agent(new event_peer_t(scanner_socket()));
                    std::size_t asked = agent_test::requests_of(site.record, 0x2003).size();
                    agent->send({1});
                    read_again(asked);
                    check(sendings);
                    asked = agent_test::requests_of(site.record, 0x2003).size();
                    agent.reset();
                    read_again(asked);
                    check(sendings);
                }
                // The journal on disk for the next start.
                ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
            },
            before_init));
        journaled_before += 3;
    }
}

} // namespace

// The agent sends values the Settings window could not have stored, values
// that hold a carriage return, and addresses and a pid file the program
// could not reach.
TEST(EsMode, RefusedValuesAreSaidOncePerSendingAndTheValuesInForceStay) {
    check_refused_values([](const monitored_home_t& home, const agent_test::agent_site_t& site) {
        return std::vector<refused_value_t>{
            {"a scan at an hour and a minute the window does not offer", "7 Scanner/Schedule=1 25 99", "Schedule",
             "1 25 99", "kavex-pel.conf", "Schedule = \"1 4 30\""},
            {"an updater period the system's schedule cannot hold", "7 Scanner/UpdateTimeout=1500", "UpdateTimeout",
             "1500", "kavex-pel.conf", "UpdateTimeout = 120"},
            {"a carriage return in the agent's address",
             "7 Scanner/AgentAddress=local:/tmp/agent.sock\\rPelSocket=local:/tmp/evil", "AgentAddress",
             "local:/tmp/agent.sock\\rPelSocket=local:/tmp/evil", "kavex-pel.conf", "AgentAddress = " + site.address()},
            {"a carriage return in the monitor's socket",
             "61 Warlin/Socket=local:/tmp/y.sock\\rPelSocket=local:/tmp/evil", "Socket",
             "local:/tmp/y.sock\\rPelSocket=local:/tmp/evil", "kavex-warlin.conf",
             "Socket = local:" + home.monitor.task_path},
            {"a carriage return in the monitor's pid file", "61 Warlin/PidFile=/tmp/w.pid\\rLog=/tmp/w.log", "PidFile",
             "/tmp/w.pid\\rLog=/tmp/w.log", "kavex-warlin.conf", "PidFile = " + home.monitor.pid_path},
        };
    });
    check_refused_values([](const monitored_home_t& home, const agent_test::agent_site_t& site) {
        const std::string long_path = "/" + std::string(99999, 'a');
        // One byte more than a socket's address holds.
        const std::string socket_108 = home.path + "/" + std::string(107 - home.path.size(), 's');
        return std::vector<refused_value_t>{
            {"an agent's address of 100 000 characters", "7 Scanner/AgentAddress=local:" + long_path, "AgentAddress",
             pel::shown_conf_text("local:" + long_path), "kavex-pel.conf", "AgentAddress = " + site.address()},
            {"the monitor's socket one byte too long", "61 Warlin/Socket=local:" + socket_108, "Socket",
             pel::shown_conf_text("local:" + socket_108), "kavex-warlin.conf",
             "Socket = local:" + home.monitor.task_path},
            {"the monitor's main socket of 100 000 characters", "61 Warlin/MainSocket=local:" + long_path, "MainSocket",
             pel::shown_conf_text("local:" + long_path), "kavex-warlin.conf",
             "MainSocket = local:" + home.monitor.main_path},
            {"the monitor's address one byte too long", "61 Warlin/Address=local:" + socket_108, "Address",
             pel::shown_conf_text("local:" + socket_108), "kavex-warlin.conf",
             "Address = local:" + home.monitor.main_path},
            {"the monitor's pid file of 100 000 characters", "61 Warlin/PidFile=" + long_path, "PidFile",
             pel::shown_conf_text(long_path), "kavex-warlin.conf", "PidFile = " + home.monitor.pid_path},
        };
    });
}
