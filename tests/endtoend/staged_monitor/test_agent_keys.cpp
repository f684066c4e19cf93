// Keys the central server's agent sends, stops sending, sends unusable or
// sends to do harm, end to end: the program runs in central-protection mode
// against the stand-in agent and beside the stand-in monitor, which listens
// where the packaged monitor settings say; after "configuration changed" and
// a restart in and outside central-protection mode the program starts,
// finds the monitor running, can be reached where the monitor's file says,
// and stores the values in force and nothing else.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/storable_map.h"
#include "monitor/warlin_conf.h"
#include "road.h"
#include "tests/ipc/kx_agent_stand_in.h"
#include "warlin_stand_in.h"

namespace {

using EndToEndAgentKeys = endtoend::road_test_t;
using endtoend::display_t;
using endtoend::eventually;
using endtoend::pushed_address;

// The "Key = value" lines of the packaged monitor settings.
std::map<std::string, std::string> packaged_monitor() {
    std::map<std::string, std::string> lines;
    std::istringstream in(pel_test::read_file(pel::warlin_conf_t::default_conf_path()));
    for (std::string line; std::getline(in, line);) {
        const std::string::size_type eq = line.find(" = ");
        if (!line.empty() && line[0] != '#' && eq != std::string::npos)
            lines[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return lines;
}

// The value of a key outside any section of a settings file.
std::string key_of(const std::string& path, const std::string& key) {
    std::istringstream in(pel_test::read_file(path));
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size() + 3, key + " = ") == 0)
            return line.substr(key.size() + 3);
    return std::string();
}

void make_dirs(const std::string& path) {
    for (std::string::size_type at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
}

// What the agent sends that may do harm: each row is sent with the push of
// "configuration changed", then the program is started again in and outside
// central-protection mode. What is refused is named in one short log line;
// nothing of it reaches a file.
struct hostile_t {
    const char* what;
    // The line of the stand-in agent's configuration file.
    std::string sent;
    // What the log says of it; empty where the value is taken.
    std::string logged;
    // What no file may hold afterwards.
    std::string never;
};

// The central server's agent sends the monitor's sockets and pid file (their
// packaged values) and a few numbers, then no longer sends them and sends
// words and numbers the program cannot use instead, and keys and values that
// may do harm: the keys no longer sent take their packaged values, also one
// the agent stopped sending while the program was not running; the unusable
// and harmful ones are refused and named; the monitor stays found and can
// reach the program; and the program starts again from what it stored, in
// and outside central-protection mode.
TEST_F(EndToEndAgentKeys, KeysTheAgentStopsSendingOrSendsUnusable) {
    std::map<std::string, std::string> packaged = packaged_monitor();
    const std::string pid_file = packaged.at("PidFile");
    make_dirs(pid_file.substr(0, pid_file.rfind('/')));
    warlin_test::monitor_t monitor({}, [&](const warlin_test::monitor_t& m) {
        const std::string path = m.dir / "kavex-warlin.conf";
        std::ofstream(path) << "#version: 3\nMainSocket = " << packaged.at("MainSocket")
                            << "\nSocket = " << packaged.at("Socket") << "\nPidFile = " << pid_file << "\n";
        return path;
    });
    ASSERT_TRUE(monitor.ready);
    const std::string warlin = home_.kavex_dir() + "/kavex-warlin.conf";
    const std::string main = home_.kavex_dir() + "/kavex-pel.conf";
    write(warlin, "#version: 3\nInfectedFiles = report\nActionJokes = report\n");
    // Not the first start: no welcome.
    write(home_.kavex_dir() + "/.kavex-pel.started", "");

    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string pushes = dir.file("pushes");
    const std::string config = dir.file("config");
    write(config, "61 Warlin/Socket=" + packaged.at("Socket") + "\n61 Warlin/MainSocket=" + packaged.at("MainSocket") +
                      "\n61 Warlin/PidFile=" + pid_file +
                      "\n61 Warlin/ScanFileTimeout=30\n61 Warlin/ActionJokes=delete\n61 Warlin/ActionAdware=delete\n"
                      "7 Scanner/NotifyTimeout=42\n7 Scanner/QuarantineSize=20\n");
    // Code 4 (accepted, no effect) tells where the program listens.
    KxAgentStandIn agent(
        {"--unix", socket, "--status", "2", "0", "--config-file", config, "--push", "7", "4", "--push-record", pushes});
    const std::vector<std::string> central = {"-e", "-a", "local:" + socket, "--tray"};
    start(central);
    const auto holds = [&](const std::string& file, const std::string& line) {
        return eventually([&] { return pel_test::read_file(file).find("\n" + line + "\n") != std::string::npos; });
    };
    ASSERT_TRUE(holds(warlin, "ScanFileTimeout = 30")) << pel_test::read_file(warlin);
    ASSERT_TRUE(holds(warlin, "ActionJokes = delete")) << pel_test::read_file(warlin);
    ASSERT_TRUE(holds(warlin, "ActionAdware = delete")) << pel_test::read_file(warlin);
    ASSERT_TRUE(holds(main, "NotifyTimeout = 42")) << pel_test::read_file(main);
    ASSERT_TRUE(holds(main, "QuarantineSize = 20")) << pel_test::read_file(main);
    ASSERT_TRUE(eventually([&] { return !pushed_address(pushes).empty(); })) << pel_test::read_file(pushes);

    const std::string long_word(200000, 'x'), long_template(200000, 'y');
    const std::string no_folder = home_.path + "/no-such-folder/pel.sock";
    const hostile_t hostile[] = {
        {"a line break in a key", "7 Scanner/Zz\\nLevel=zap",
         "The agent's key 'Scanner/Zz\\nLevel' is not a setting it may give and is not taken", "\nLevel = zap\n"},
        {"a key of another section", "61 Other/ActionJokes=zap",
         "The agent's key 'Other/ActionJokes' is not a setting it may give and is not taken", "[Other]"},
        {"the command socket in a folder that is not there", "7 Scanner/PelSocket=local:" + no_folder,
         "The agent's key 'Scanner/PelSocket' is not a setting it may give and is not taken", no_folder},
        {"a very long value the program cannot use", "7 Scanner/ScannerActionJokes=" + long_word,
         "The agent's value of ScannerActionJokes cannot be used and is not taken: '" + long_word.substr(0, 64) +
             "...'",
         long_word.substr(0, 65)},
        {"a very long value the program can use", "61 Warlin/MailTemplate=" + long_template, "", ""},
    };
    std::string sent =
        "61 Warlin/ActionJokes=zap\n61 Warlin/PidFile=kavex-warlin.pid\n61 Warlin/ActionAdware=delete\n"
        "7 Scanner/NotifyTimeout=soon\n7 Scanner/Level=loud\n";
    for (const hostile_t& row : hostile)
        sent += row.sent + "\n";
    write(config, sent);
    endtoend::run({KAVEX_TEST_SOURCE_DIR "/sim/agent/kavex-agent", "--push-to", pushed_address(pushes), "1"});
    // What the files hold is the value in force: packaged where the agent
    // stopped, the value taken before where it sent one the program refused.
    std::map<std::string, std::map<std::string, std::string>> in_force = {
        {warlin,
         {{"Socket", packaged.at("Socket")},
          {"MainSocket", packaged.at("MainSocket")},
          {"PidFile", pid_file},
          {"ScanFileTimeout", "60"},
          {"ActionJokes", "delete"},
          {"ActionAdware", "delete"},
          {"MailTemplate", long_template},
          {"PelSocket", "local:" + command_socket()}}},
        {main,
         {{"NotifyTimeout", "42"},
          {"QuarantineSize", "10"},
          {"Level", "info"},
          {"PelSocket", "local:" + command_socket()}}},
    };
    const std::vector<std::string> refused = {
        "The agent's value of ActionJokes cannot be used and is not taken: 'zap'",
        "The agent's value of PidFile cannot be used and is not taken: 'kavex-warlin.pid'",
        "The agent's value of NotifyTimeout cannot be used and is not taken: 'soon'",
        "The agent's value of Level cannot be used and is not taken: 'loud'",
    };
    // Once the files are stored, as they are now: each refusal logged
    // `times` over, the values in force stored, nothing of the harmful sends
    // in any file, and every line of the log one short line.
    const auto check_now = [&](int times) {
        const auto count = [this](const std::string& text) {
            const std::string log = pel_test::read_file(log_file());
            int n = 0;
            for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++n;
            return n;
        };
        // Each application's keys are judged and stored in turn: the
        // monitor's file may be in place before the program's own refusals
        // are logged.
        const auto logged = [&](const std::string& text) { return eventually([&] { return times <= count(text); }); };
        for (const auto& file : in_force)
            for (const auto& key : file.second)
                EXPECT_TRUE(holds(file.first, key.first + " = " + key.second))
                    << key.first << "\n"
                    << pel_test::read_file(file.first).substr(0, 4000);
        for (const std::string& text : refused)
            EXPECT_TRUE(logged(text)) << text;
        for (const hostile_t& row : hostile) {
            if (!row.logged.empty()) {
                EXPECT_TRUE(logged(row.logged)) << row.what;
            }
            for (const std::string& file : {main, warlin}) {
                if (!row.never.empty()) {
                    EXPECT_EQ(std::string::npos, pel_test::read_file(file).find(row.never)) << row.what << " " << file;
                }
            }
        }
        std::istringstream lines(pel_test::read_file(log_file()));
        for (std::string line; std::getline(lines, line);)
            EXPECT_GT(400u, line.size()) << line.substr(0, 400);
    };
    // The monitor reaches the program where the monitor's file says it
    // listens.
    const auto monitor_link = [&] {
        const std::string pel_socket = key_of(warlin, "PelSocket");
        ASSERT_EQ("local:", pel_socket.substr(0, 6));
        EXPECT_EQ("no reply", warlin_test::send_command({"--send", pel_socket, "show"}));
    };
    ASSERT_TRUE(holds(warlin, "ScanFileTimeout = 60")) << pel_test::read_file(warlin).substr(0, 4000);
    check_now(1);
    monitor_link();
    EXPECT_FALSE(display_t::wait_window("^Kavex for Linux central protection mode$").empty());
    stop_and_expect_saved();

    // While the program is not running the agent stops sending a key, and
    // sends the rest again: the next central start gives it its packaged
    // value, in the program and in the file.
    sent.replace(sent.find("61 Warlin/ActionAdware=delete\n"), 30, "");
    write(config, sent);
    in_force[warlin]["ActionAdware"] = "report";
    start(central);
    EXPECT_TRUE(holds(warlin, "ActionAdware = report")) << pel_test::read_file(warlin).substr(0, 4000);
    check_now(2);
    monitor_link();
    EXPECT_FALSE(display_t::wait_window("^Kavex for Linux central protection mode$").empty());
    stop_and_expect_saved();

    // Outside central-protection mode the program starts from what it
    // stored, and the values the agent gave are the user's own: it no
    // longer counts them as the agent's.
    pel::storable_map_t conditions(home_.kavex_dir() + "/.condition", {});
    conditions.data()["ESMode"] = "0";
    conditions.store();
    start({"-a", "local:" + socket, "--tray"});
    const std::string remembered = home_.kavex_dir() + "/.kavex-warlin.conf.agent-keys";
    EXPECT_TRUE(eventually([&] { return pel_test::read_file(remembered) == "#version: 1\n"; }))
        << pel_test::read_file(remembered);
    check_now(2);
    monitor_link();
    EXPECT_FALSE(display_t::wait_window("^Kavex for Linux$").empty());
    stop_and_expect_saved();
    check_now(2);

    const std::string log = pel_test::read_file(log_file());
    EXPECT_EQ(std::string::npos, log.find("cannot open pidfile")) << log.substr(0, 4000);
    EXPECT_EQ(std::string::npos, log.find("Warlin Guard is not running")) << log.substr(0, 4000);
    EXPECT_EQ(std::string::npos, log.find("unknown action")) << log.substr(0, 4000);
    // The monitor's user process was asked, and answered, at each start.
    ::kill(monitor.pid(), SIGTERM);
    monitor.wait_exit();
    int asked = 0;
    for (std::string l = monitor.next_line(); l != "<nothing>"; l = monitor.next_line())
        asked += l == "task status";
    EXPECT_LE(3, asked);
}

} // namespace
