// The addresses and the pid file the agent of the central server sends: a
// value is taken only when the program can reach what it names. A socket's
// path of 107 bytes (the most a socket's address holds) and a pid file's of
// PATH_MAX - 1 bytes are taken, stored, read by the next start and reached
// there, against a real agent, a real monitor and its real pid file; one
// byte more, 100 000 characters or a form the connection would fail on is
// refused and named once, and the file, the keys remembered as the agent's
// and the next start keep the value in force, which the program still
// reaches.
#include <gtest/gtest.h>

#include <limits.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>

#include <functional>
#include <string>
#include <vector>

#include "agent/pel_agent.h"
#include "agent_keys_site.h"
#include "conf/conf_log_mask.h"
#include "conf/pel_conf.h"
#include "conf_test_support.h"
#include "monitor/sp_ipc.h"
#include "monitor/warlin_conf.h"
#include "monitor/warlin_process.h"
#include "tests/core/warlin_stand_in.h"
#include "tests/ipc/kx_agent_stand_in.h"

using namespace conf_test;

namespace {

// The most a socket's address holds: its path without the terminating zero.
const std::size_t socket_path_limit = sizeof(sockaddr_un().sun_path) - 1;

// A path of exactly `size` bytes in `dir`, its last name starting with
// `name`.
std::string path_of_size(const std::string& dir, const std::string& name, std::size_t size) {
    std::string path = dir + "/" + name;
    return path + std::string(size - path.size(), 'x');
}

// A file's path of exactly `size` bytes in `dir`, through folders made for
// it, no name in it longer than NAME_MAX.
std::string deep_path(const std::string& dir, std::size_t size) {
    std::string path = dir;
    while (size - path.size() > NAME_MAX + 1) {
        path += "/" + std::string(200, 'd');
        ::mkdir(path.c_str(), 0700);
    }
    return path_of_size(path, "w", size);
}

// One value the agent sends for a key, over the value in force, and whether
// it is taken.
struct address_row_t {
    const char* what;
    const char* key;
    std::string value;
    bool taken;
};

// Each row over the values in force, as the agent sends them: taken, the
// file holds the value and remembers the key as the agent's; refused, one
// log line names it for the sending, and neither the file nor the keys
// remembered change. Either way the next start reads the value that stands
// now, and `reaches` judges it when it is one of the values in force.
template <class Conf>
void check_addresses(site_t<Conf>& site, const lines_t& in_force, const std::vector<address_row_t>& rows,
                     const std::function<std::string(const Conf&, const std::string& key)>& value_of,
                     const std::function<void(const Conf&)>& reaches) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    for (const address_row_t& row : rows) {
        SCOPED_TRACE(std::string(row.key) + ": " + row.what);
        site.take(installed, in_force);
        const std::string file = read_text(site.path);
        const std::string remembered = read_text(pel::agent_keys_file_t::path_beside(site.path));
        lines_t sent = in_force;
        sent[row.key] = row.value;
        log_recorder_t log(LOG_WARNING);
        site.conf->agent_sends_anew();
        site.take(installed, sent);
        const std::string line = "The agent's value of " + std::string(row.key) +
                                 " cannot be used and is not taken: '" + pel::shown_conf_text(row.value) + "'";
        const std::string standing = row.taken ? row.value : in_force.at(row.key);
        if (row.taken) {
            EXPECT_EQ(row.value, file_lines(site.path)["/" + std::string(row.key)]);
            EXPECT_EQ(1u, site.remembered().count("/" + std::string(row.key)));
            EXPECT_TRUE(log.lines.empty()) << log.lines.front().second;
        } else {
            // Compared whole, shown by the key's line alone.
            EXPECT_TRUE(file == read_text(site.path))
                << pel::shown_conf_text(file_lines(site.path)["/" + std::string(row.key)]);
            EXPECT_EQ(remembered, read_text(pel::agent_keys_file_t::path_beside(site.path)));
            EXPECT_EQ((decltype(log.lines){{LOG_WARNING, line}}), log.lines);
        }
        site.start();
        EXPECT_TRUE(standing == value_of(*site.conf, row.key)) << pel::shown_conf_text(value_of(*site.conf, row.key));
        if (standing == in_force.at(row.key))
            reaches(*site.conf);
    }
}

std::string main_value(const pel::pel_conf_t& conf, const std::string&) { return conf.AgentAddress; }

std::string monitor_value(const pel::warlin_conf_t& conf, const std::string& key) {
    if (key == "Socket")
        return conf.Socket;
    if (key == "MainSocket")
        return conf.MainSocket;
    if (key == "Address")
        return conf.Address;
    if (key == "PidFile")
        return conf.PidFile;
    EXPECT_EQ("Log", key);
    return conf.Log;
}

} // namespace

TEST(AgentKeys, TheAgentsAddressIsTakenOnlyWhereTheProgramCanReachTheAgent) {
    const std::string dir = temp_dir();
    const std::string socket = path_of_size(dir, "agent.sock", socket_path_limit);
    KxAgentStandIn agent({"--unix", socket, "--status", "2", "0"});
    site_t<pel::pel_conf_t> site(pel_agent::scanner_app_id(), "Scanner", "kavex-pel.conf", "#version: 2\n",
                                 "ScannerExcludedPaths");
    const std::string long_path = "/" + std::string(99999, 'a');
    const std::vector<address_row_t> rows = {
        {"a path of 107 bytes, the most a socket's address holds", "AgentAddress", "local:" + socket, true},
        {"'unix:' and a path of 107 bytes", "AgentAddress", "unix:" + socket, true},
        {"a path of 108 bytes", "AgentAddress", "local:" + socket + "x", false},
        {"'unix:' and a path of 108 bytes", "AgentAddress", "unix:" + socket + "x", false},
        {"a path of 100 000 characters", "AgentAddress", "local:" + long_path, false},
        {"the root folder", "AgentAddress", "local:/", false},
        {"a folder's path", "AgentAddress", "local:" + dir + "/", false},
        {"a path ending in '..'", "AgentAddress", "local:" + dir + "/..", false},
        {"a path ending in '.'", "AgentAddress", "local:" + dir + "/.", false},
        {"a relative path", "AgentAddress", "local:agent.sock", false},
        {"no path", "AgentAddress", "local:", false},
        {"a pid file's address", "AgentAddress", "pid:/run/kavex-agent.pid", false},
        // The agent client opens only addresses whose remainder names a file.
        {"an inet address", "AgentAddress", "inet:5000@127.0.0.1", false},
        {"an inet address of 100 000 characters", "AgentAddress", "inet:5000@" + std::string(99990, 'h'), false},
    };
    check_addresses<pel::pel_conf_t>(site, {{"AgentAddress", "local:" + socket}}, rows, &main_value,
                                     [](const pel::pel_conf_t& conf) {
                                         // The program's own client, as a start makes it.
                                         pel::pel_agent_t client(conf.AgentAddress);
                                         EXPECT_EQ(pel::pel_agent_status_t(2, 0), client.get_status());
                                     });
}

TEST(AgentKeys, TheMonitorsSocketsAndPidFileAreTakenOnlyWhereTheProgramCanReachThem) {
    const std::string dir = temp_dir();
    const std::string main_socket = path_of_size(dir, "main.sock", socket_path_limit);
    const std::string task_socket = path_of_size(dir, "task.sock", socket_path_limit);
    const std::string address = path_of_size(dir, "address.sock", socket_path_limit);
    const std::string pid_file = deep_path(dir, PATH_MAX - 1);
    warlin_test::monitor_t monitor({}, [&](const warlin_test::monitor_t& m) {
        const std::string path = m.dir / "kavex-warlin.conf";
        std::ofstream(path) << "#version: 3\nMainSocket = local:" << main_socket << "\nSocket = local:" << task_socket
                            << "\nPidFile = " << pid_file << "\n";
        return path;
    });
    ASSERT_TRUE(monitor.ready);
    site_t<pel::warlin_conf_t> site(pel_agent::warlin_app_id(), "Warlin", "kavex-warlin.conf", "#version: 3\n",
                                    "ExcludedPaths");
    const lines_t in_force = {{"Socket", "local:" + task_socket},
                              {"MainSocket", "local:" + main_socket},
                              {"Address", "local:" + address},
                              {"PidFile", pid_file},
                              {"Log", dir + "/warlin.log"}};
    const std::string long_path = "/" + std::string(99999, 'a');
    std::vector<address_row_t> rows;
    for (const char* key : {"Socket", "MainSocket", "Address"}) {
        const std::string path = in_force.at(key).substr(6);
        rows.push_back({"a path of 107 bytes, the most a socket's address holds", key, "local:" + path, true});
        rows.push_back({"a path of 108 bytes", key, "local:" + path + "x", false});
        rows.push_back({"a path of 100 000 characters", key, "local:" + long_path, false});
        rows.push_back({"'unix:', which the monitor's client does not take", key, "unix:" + path, false});
        rows.push_back({"a folder's path", key, "local:" + dir + "/", false});
        rows.push_back({"a path ending in '..'", key, "local:" + dir + "/..", false});
        rows.push_back({"an inet address", key, "inet:5000@127.0.0.1", false});
    }
    const std::string long_name = dir + "/" + std::string(NAME_MAX + 1, 'n');
    rows.insert(rows.end(),
                {
                    {"a path of PATH_MAX - 1 bytes", "PidFile", pid_file, true},
                    {"a path of PATH_MAX bytes", "PidFile", pid_file + "x", false},
                    {"a path of 100 000 characters", "PidFile", long_path, false},
                    {"a name of NAME_MAX bytes", "PidFile", long_name.substr(0, long_name.size() - 1), true},
                    {"a name longer than NAME_MAX", "PidFile", long_name, false},
                    {"a folder's path", "PidFile", dir + "/", false},
                    {"a path ending in '..'", "PidFile", dir + "/..", false},
                    {"a relative path", "PidFile", "warlin.pid", false},
                    {"a log's name of NAME_MAX bytes", "Log", long_name.substr(0, long_name.size() - 1), true},
                    {"a log's name longer than NAME_MAX", "Log", long_name, false},
                });
    check_addresses<pel::warlin_conf_t>(site, in_force, rows, &monitor_value, [&](const pel::warlin_conf_t& conf) {
        // The program's own clients of the monitor, as its control makes them.
        EXPECT_EQ(kavex::ipc::sp_ipc_t::running, kavex::ipc::sp_ipc_t(conf.MainSocket, conf.Socket, 500).status());
        EXPECT_EQ(kavex::ipc::sp_ipc_t::main_only,
                  kavex::ipc::sp_ipc_t(conf.MainSocket, "local:" + dir + "/none", 500).status());
        try {
            EXPECT_EQ(monitor.pid(), pel::warlin_process_t(conf.PidFile, warlin_test::monitor_program()).pid());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the monitor is not found by its pid file: " << e.what();
        }
    });
}
