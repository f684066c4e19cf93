// The program's sockets for the agent's events in /tmp, named after the
// application word, the user and the process: a start takes away those that
// ended processes of this user left (a killed program cannot) and nothing
// else; the program makes its own only in central-protection mode, where the
// agent is told of them and pushes to them, and takes them away at its end.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent_event_paths.h"
#include "agent/agent_test_support.h"
#include "engine_home.h"
#include "eventually.h"
#include "pel_program.h"

namespace {

using pel_test::exit_code;
using pel_test::pel_program_t;

// A process id nobody has: a child that ended and was collected.
pid_t ended_pid() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A socket file at `path` that nothing listens on, as a killed program leaves it.
void leave_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr)) << path;
    ::close(fd);
}

std::string event_socket(const char* word, pid_t pid) {
    return pel_agent::event_socket_path(word, pel_agent::event_socket_user(), pid);
}

// One thing under an event socket's name in /tmp, and whether a start takes
// it away.
struct left_t {
    const char* what;
    std::string path;
    bool removed;
};

// What the rows below put in /tmp; each thing goes at the end.
class left_files_t {
public:
    explicit left_files_t(const std::string& dir) {
        const std::string own_socket = dir + "/own.sock";
        leave_socket(own_socket);
        rows.push_back({"a socket a killed program left", event_socket("scanner", ended_pid()), true});
        leave_socket(rows.back().path);
        rows.push_back({"the monitor's socket a killed program left", event_socket("warlin", ended_pid()), true});
        leave_socket(rows.back().path);
        rows.push_back({"a socket of a running process of this user", event_socket("scanner", ::getpid()), false});
        leave_socket(rows.back().path);
        rows.push_back({"a link to a socket of this user", event_socket("warlin", ended_pid()), false});
        EXPECT_EQ(0, ::symlink(own_socket.c_str(), rows.back().path.c_str()));
        rows.push_back({"a file", event_socket("scanner", ended_pid()), false});
        std::ofstream(rows.back().path) << "kept";
        if (::geteuid() == 0) {
            rows.push_back({"a socket of another user", event_socket("warlin", ended_pid()), false});
            leave_socket(rows.back().path);
            EXPECT_EQ(0, ::lchown(rows.back().path.c_str(), 65534, 65534));
        } else {
            std::cout << "skipped without root: a socket of another user\n";
        }
        kept_target = own_socket;
    }
    ~left_files_t() {
        for (const left_t& row : rows)
            ::unlink(row.path.c_str());
    }

    std::vector<left_t> rows;
    std::string kept_target;
};

// The stand-in agent's record of its pushes: "pushed ADDRESS CODES" lines.
bool pushed_to(const std::string& pushes, const std::string& address) {
    return pel_test::read_file(pushes).find("pushed " + address + " ") != std::string::npos;
}

TEST(EventSockets, AStartTakesAwayOnlyWhatEndedProcessesOfThisUserLeftAndAnEndLeavesNothing) {
    const struct {
        const char* mode;
        bool central;
    } starts[] = {{"outside central protection", false}, {"in central protection", true}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.mode);
        engine_test::engine_home_t home;
        // Not the first start: no welcome, no monitor start.
        std::ofstream(home.kavex_dir() + "/.kavex-pel.started");
        KxTestDir dir;
        const std::string pushes = dir.file("pushes");
        agent_test::agent_site_t site(
            {"--status", "2", "0", "--push", "7", "4", "--push", "61", "4", "--push-record", pushes});
        left_files_t left(dir.path());
        std::vector<std::string> args = {"--tray"};
        if (start.central)
            args = {"-e", "-a", site.address(), "--tray"};
        pel_program_t program(home, args);
        ASSERT_TRUE(kavex_test::eventually([&] { return pel_test::exists(home.kavex_dir() + "/.kavex-pel"); }))
            << program.output();

        for (const left_t& row : left.rows)
            EXPECT_EQ(row.removed, !pel_test::exists(row.path)) << row.what << ": " << row.path;
        EXPECT_TRUE(pel_test::exists(left.kept_target)) << "a link was followed";

        const std::string own[] = {event_socket("scanner", program.pid()), event_socket("warlin", program.pid())};
        if (start.central) {
            // Made before the agent was told of them: its pushes reach them.
            for (const std::string& path : own)
                EXPECT_TRUE(kavex_test::eventually([&] { return pushed_to(pushes, path); }))
                    << path << "\n"
                    << pel_test::read_file(pushes);
        } else {
            for (const std::string& path : own)
                EXPECT_FALSE(pel_test::exists(path)) << path;
        }

        program.signal(SIGTERM);
        EXPECT_EQ(SIGTERM, exit_code(program.wait_exit())) << program.output();
        for (const std::string& path : own)
            EXPECT_FALSE(pel_test::exists(path)) << path;
    }
}

} // namespace
