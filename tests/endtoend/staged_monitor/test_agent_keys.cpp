// Keys the central server's agent sends, stops sending or sends unusable, end
// to end: the program runs in central-protection mode against the stand-in
// agent and beside the stand-in monitor, which listens where the packaged
// monitor settings say; after "configuration changed" and a restart the
// program starts, finds the monitor running and stores the values in force.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

void make_dirs(const std::string& path) {
    for (std::string::size_type at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
}

// The central server's agent sends the monitor's sockets and pid file (their
// packaged values) and a few numbers, then no longer sends them and sends
// words and numbers the program cannot use instead: the keys no longer sent
// take their packaged values, the unusable ones are refused and named, the
// monitor stays found, and the program starts again from what it stored.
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
                      "\n61 Warlin/ScanFileTimeout=30\n61 Warlin/ActionJokes=delete\n"
                      "7 Scanner/NotifyTimeout=42\n7 Scanner/QuarantineSize=20\n");
    // Code 4 (accepted, no effect) tells where the program listens.
    KxAgentStandIn agent(
        {"--unix", socket, "--status", "2", "0", "--config-file", config, "--push", "7", "4", "--push-record", pushes});
    start({"-e", "-a", "local:" + socket, "--tray"});
    const auto holds = [&](const std::string& file, const std::string& line) {
        return eventually([&] { return pel_test::read_file(file).find("\n" + line + "\n") != std::string::npos; });
    };
    ASSERT_TRUE(holds(warlin, "ScanFileTimeout = 30")) << pel_test::read_file(warlin);
    ASSERT_TRUE(holds(warlin, "ActionJokes = delete")) << pel_test::read_file(warlin);
    ASSERT_TRUE(holds(main, "NotifyTimeout = 42")) << pel_test::read_file(main);
    ASSERT_TRUE(holds(main, "QuarantineSize = 20")) << pel_test::read_file(main);
    ASSERT_TRUE(eventually([&] { return !pushed_address(pushes).empty(); })) << pel_test::read_file(pushes);

    write(config,
          "61 Warlin/ActionJokes=zap\n61 Warlin/PidFile=kavex-warlin.pid\n7 Scanner/NotifyTimeout=soon\n"
          "7 Scanner/Level=loud\n");
    endtoend::run({KAVEX_TEST_SOURCE_DIR "/sim/agent/kavex-agent", "--push-to", pushed_address(pushes), "1"});
    EXPECT_TRUE(logged("The agent's value of ActionJokes cannot be used and is not taken: 'zap'"));
    EXPECT_TRUE(logged("The agent's value of PidFile cannot be used and is not taken: 'kavex-warlin.pid'"));
    EXPECT_TRUE(logged("The agent's value of NotifyTimeout cannot be used and is not taken: 'soon'"));
    EXPECT_TRUE(logged("The agent's value of Level cannot be used and is not taken: 'loud'"));
    // What the files hold is the value in force: packaged where the agent
    // stopped, the value taken before where it sent one the program refused.
    const std::map<std::string, std::map<std::string, std::string>> in_force = {
        {warlin,
         {{"Socket", packaged.at("Socket")},
          {"MainSocket", packaged.at("MainSocket")},
          {"PidFile", pid_file},
          {"ScanFileTimeout", "60"},
          {"ActionJokes", "delete"}}},
        {main, {{"NotifyTimeout", "42"}, {"QuarantineSize", "10"}, {"Level", "info"}}},
    };
    const auto check_files = [&] {
        for (const auto& file : in_force)
            for (const auto& key : file.second)
                EXPECT_TRUE(holds(file.first, key.first + " = " + key.second)) << key.first << "\n"
                                                                               << pel_test::read_file(file.first);
    };
    check_files();
    stop_and_expect_saved();

    // Started again with the agent still sending what it cannot use.
    start({"-e", "-a", "local:" + socket, "--tray"});
    ASSERT_EQ("no reply", warlin_test::send_command({"--send", "local:" + command_socket(), "show"}));
    EXPECT_FALSE(display_t::wait_window("^Kavex for Linux central protection mode$").empty());
    EXPECT_TRUE(logged_times("The agent's value of ActionJokes cannot be used and is not taken: 'zap'", 2));
    stop_and_expect_saved();
    check_files();
    const std::string log = pel_test::read_file(log_file());
    EXPECT_EQ(std::string::npos, log.find("cannot open pidfile")) << log;
    EXPECT_EQ(std::string::npos, log.find("Warlin Guard is not running")) << log;
    EXPECT_EQ(std::string::npos, log.find("unknown action")) << log;
    // The monitor's user process was asked, and answered, at each start.
    ::kill(monitor.pid(), SIGTERM);
    monitor.wait_exit();
    int asked = 0;
    for (std::string l = monitor.next_line(); l != "<nothing>"; l = monitor.next_line())
        asked += l == "task status";
    EXPECT_LE(2, asked);
}

} // namespace
