// Which process the program signals for the on-access monitor, whatever the
// central server's agent names as the monitor's pid file. The program runs in
// central-protection mode beside the stand-in monitor, split as the real one
// is (the user's monitor a process of its own, holding its pid file); the
// agent's settings name as the pid file one held by another program, one
// held by the monitor's program run from another file, one naming a process
// that ended, or the monitor's own. Each process says which signals it
// received at the central start, after the agent's "configuration changed",
// and after Disable and Enable on the control panel, and the journal says
// each time why a signal was not sent.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent.h"
#include "agent/agent_events_support.h"
#include "agent/agent_subscriber.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "app_homes.h"
#include "base/pid_file.h"
#include "base/values.h"
#include "core/pel_main.h"
#include "core/control_panel/control_panel.h"
#include "journal/journal.h"
#include "monitor/warlin_api.h"
#include "monitor/warlin_conf.h"
#include "pel_program.h"
#include "tests/monitor/signal_target.h"

namespace {

using namespace app_test;
using signal_test::signal_target_t;

// A monitor configuration file naming sockets and a pid file in `dir`.
std::string monitor_conf(const KxTestDir& dir, const std::string& pid_file) {
    const std::string path = dir.file("kavex-warlin.conf");
    std::ofstream(path) << "#version: 3\nMainSocket = local:" << dir.file("main.sock")
                        << "\nSocket = local:" << dir.file("task.sock") << "\nPidFile = " << pid_file << "\n";
    return path;
}

// A pid file naming a process that ended, which nobody holds.
void write_ended_pid(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    std::ofstream(path) << pid << "\n";
}

// The signals as one word per moment: "HUP" for one SIGHUP or several, "INT"
// for a SIGINT, "" for none; anything else as it came.
std::string summary(const std::vector<std::string>& signals) {
    std::string text;
    for (std::size_t i = 0; i < signals.size(); ++i)
        if (i == 0 || signals[i] != signals[i - 1] || signals[i] != "HUP")
            text += (text.empty() ? "" : " ") + signals[i];
    return text;
}

std::string button_label() { return gtk_button_get_label(GTK_BUTTON(widget("button2"))); }

// Runs the main loop until a job posted now has run.
bool queue_passed() {
    bool ran = false;
    pel::pel_io->post([&ran] { ran = true; }, 0);
    return run_until([&] { return ran; });
}

// What a process heard at each moment of the table.
struct heard_t {
    std::string central_start, configuration, disable, enable;
};

bool operator==(const heard_t& a, const heard_t& b) {
    return a.central_start == b.central_start && a.configuration == b.configuration && a.disable == b.disable &&
           a.enable == b.enable;
}

void PrintTo(const heard_t& h, std::ostream* os) {
    *os << "{central start: '" << h.central_start << "', configuration: '" << h.configuration << "', Disable: '"
        << h.disable << "', Enable: '" << h.enable << "'}";
}

enum named_t { stranger, monitor_elsewhere, ended_process, the_monitor };

const heard_t nothing;
const heard_t reloads_and_stops = {"HUP", "HUP", "INT", "INT"};

// What the journal says of a pid file that names another program: the
// reloads and the stops (also the one before Enable's start) were refused.
const heard_t refused_another_program = {
    "Warlin Guard could not be told to read its settings again - pidfile names process <pid>, which does not run "
    "<monitor>: <file>",
    "Warlin Guard could not be told to read its settings again - pidfile names process <pid>, which does not run "
    "<monitor>: <file>",
    "Warlin Guard could not be stopped - pidfile names process <pid>, which does not run <monitor>: <file>",
    "Warlin Guard could not be stopped - pidfile names process <pid>, which does not run <monitor>: <file>"};

// A pid file that nobody holds: nothing to reload, nor to stop before a
// start; Disable, which the monitor's socket offered, is said to fail.
const heard_t stop_of_nobody = {"", "", "Warlin Guard could not be stopped - Warlin Guard is not running", ""};

struct row_t {
    const char* name;
    named_t named;
    // What the process the pid file names and the user's monitor heard.
    heard_t by_named, by_user_monitor;
    // What the journal said at each moment of signals not sent.
    heard_t journaled;
};

void PrintTo(const row_t& row, std::ostream* os) { *os << row.name; }

// A test of its own per row: each runs the program in a child, and a child
// forked after a failure would report that failure as its own.
class MonitorSignals : public ::testing::TestWithParam<row_t> {};

TEST_P(MonitorSignals, OnlyTheMonitorIsSignalledWhateverTheAgentNamesAsItsPidFile) {
    const row_t& row = GetParam();
    // The monitor, with its user's monitor a process of its own.
    KxTestDir monitor_dir;
    const std::string monitor_pid_file = monitor_dir.file("warlin.pid");
    signal_target_t monitor({signal_test::installed_monitor(), "-c", monitor_conf(monitor_dir, monitor_pid_file),
                             "--user-process", "--ignore-int"});
    ASSERT_TRUE(monitor.ready);
    quiet_home_t home;
    home.write_warlin_conf(monitor_dir.file("main.sock"), monitor_dir.file("task.sock"), monitor_pid_file);
    // Not the first start: start-up does not start the monitor.
    std::ofstream(home.kavex_dir() + "/.kavex-pel.started");

    // What the agent names as the pid file, and who holds it.
    KxTestDir named_dir;
    std::string named_pid_file = named_dir.file("held.pid");
    std::unique_ptr<signal_target_t> named;
    switch (row.named) {
    case stranger:
        named.reset(new signal_target_t({"/usr/bin/python3", signal_test::recorder_script(), named_pid_file}));
        break;
    case monitor_elsewhere:
        named.reset(new signal_target_t(
            {signal_test::monitor_elsewhere(), "-c", monitor_conf(named_dir, named_pid_file), "--ignore-int"}));
        break;
    case ended_process:
        write_ended_pid(named_pid_file);
        break;
    case the_monitor:
        named_pid_file = monitor_pid_file;
        break;
    }
    if (named) {
        ASSERT_TRUE(named->ready);
    }
    KxTestDir agent_dir;
    const std::string config = agent_dir.file("config");
    std::ofstream(config) << "61 Warlin/PidFile=" << named_pid_file << "\n";
    agent_test::agent_site_t site({"--config-file", config});

    EXPECT_TRUE(app_passes(
        home.path, {"-e", "--tray", "-a", site.address()},
        [&] {
            ASSERT_TRUE(pel::agent()->get_es_mode());
            ASSERT_EQ(named_pid_file, pel::pel_main()->warlin_conf()->PidFile);
            pid_t user_monitor = pel_utils::file_lock_holder(monitor_pid_file);
            ASSERT_LT(0, user_monitor);
            heard_t by_named, by_user_monitor, journaled;
            // The journal's words of signals not sent since the last look,
            // each once, with the names that change from run to run put
            // aside.
            std::size_t seen = 0;
            const auto journaled_now = [&]() {
                EXPECT_TRUE(queue_passed());
                const std::vector<pel::message_t> messages = pel::journal()->get_messages();
                std::string texts;
                for (std::size_t i = seen; i < messages.size(); ++i) {
                    std::string text = messages[i].text;
                    if (messages[i].component != "Warlin Guard" || text.find("Warlin Guard could not") != 0)
                        continue;
                    std::vector<std::pair<std::string, std::string>> names = {
                        {named_pid_file, "<file>"}, {pel::values::kavex_bin_dir() + "/kavex-warlin", "<monitor>"}};
                    if (named)
                        names.emplace_back(std::to_string(named->pid()), "<pid>");
                    for (const auto& name : names) {
                        const std::string::size_type at = text.find(name.first);
                        if (at != std::string::npos)
                            text.replace(at, name.first.size(), name.second);
                    }
                    if (texts.find(text) == std::string::npos)
                        texts += (texts.empty() ? "" : " | ") + text;
                }
                seen = messages.size();
                return texts;
            };
            // Each moment's signals, told by a mark after it.
            const auto listen = [&](std::string heard_t::*moment) {
                journaled.*moment = journaled_now();
                by_user_monitor.*moment = summary(monitor.received(user_monitor));
                if (named)
                    by_named.*moment = summary(named->received());
                else if (row.named == the_monitor)
                    by_named.*moment = by_user_monitor.*moment;
            };
            listen(&heard_t::central_start);

            // The agent's "configuration changed", on a connection kept
            // open: its end would renew the subscription, which reads
            // the configuration once more.
            agent_test::event_peer_t agent(pel::pel_main()->subscriber()->get_addresses().at(0));
            const std::size_t before = agent_test::requests_of(site.record, 0x2003).size();
            agent.send({1});
            ASSERT_TRUE(run_until([&] { return agent_test::requests_of(site.record, 0x2003).size() >= before + 2; }));
            ASSERT_TRUE(queue_passed());
            listen(&heard_t::configuration);

            pel::pel_main()->panel()->update();
            ASSERT_EQ("Disable", button_label());
            gtk_button_clicked(GTK_BUTTON(widget("button2")));
            listen(&heard_t::disable);

            // Enable, with a user's monitor that no longer answers but
            // still holds the pid file: a new one, as the stop rule has
            // its own way with a process stopped before.
            ::kill(user_monitor, SIGTERM);
            ASSERT_TRUE(run_until([&] { return !pel_test::exists(monitor_pid_file); }));
            pel::pel_main()->warlin_api()->start();
            ASSERT_TRUE(run_until([&] { return pel_utils::file_lock_holder(monitor_pid_file) > 0; }));
            user_monitor = pel_utils::file_lock_holder(monitor_pid_file);
            ::kill(user_monitor, SIGUSR2);
            ASSERT_TRUE(run_until(
                [] { return pel::pel_main()->warlin_api()->get_status() == pel::warlin_api_t::user_stopped; }));
            pel::pel_main()->panel()->update();
            ASSERT_EQ("Enable", button_label());
            gtk_button_clicked(GTK_BUTTON(widget("button2")));
            listen(&heard_t::enable);

            EXPECT_EQ(row.by_named, by_named);
            EXPECT_EQ(row.by_user_monitor, by_user_monitor);
            EXPECT_EQ(row.journaled, journaled);
            if (named) {
                EXPECT_EQ(0, ::kill(named->pid(), 0)) << "the process the pid file names was ended";
            }
        },
        [] { write_bases_stamp(0); }));
}

INSTANTIATE_TEST_SUITE_P(
    PidFiles, MonitorSignals,
    ::testing::Values(row_t{"AnotherProgramHoldingTheLock", stranger, nothing, nothing, refused_another_program},
                      row_t{"TheMonitorsProgramFromAnotherFile", monitor_elsewhere, nothing, nothing,
                            refused_another_program},
                      row_t{"AProcessThatEnded", ended_process, nothing, nothing, stop_of_nobody},
                      row_t{"TheMonitorsOwn", the_monitor, reloads_and_stops, reloads_and_stops, nothing}),
    [](const ::testing::TestParamInfo<row_t>& info) { return info.param.name; });

} // namespace
