// The agent's event sockets: the server and its handler over real sockets,
// fed by a peer of the test's own and by the stand-in agent's pusher.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include <boost/system/system_error.hpp>

#include "agent/agent_subscriber.h"
#include "agent/pel_agent.h"
#include "agent/pel_agent_server_handler.h"
#include "agent_events_support.h"
#include "agent_test_support.h"
#include "base/pel_error.h"

using namespace agent_test;

namespace {

// The handler on two sockets of a test directory, with a client of the
// stand-in agent for the mode flag; what reaches the GTK thread is listed.
struct events_site_t {
    explicit events_site_t(bool es_mode, const std::vector<std::string>& agent_switches = {})
        : agent_site(agent_switches), agent(agent_site.address()) {
        if (es_mode)
            agent.set_es_mode(true);
    }

    void start() { start(paths); }
    void start(const std::vector<std::string>& on) {
        handler.reset(new pel::pel_agent_server_handler_t(agent, queue.queue, on));
        listen(handler->config_updated, "config");
        listen(handler->rights_updated, "rights");
        listen(handler->status_changed, "status");
        listen(handler->bases_updated, "bases");
        listen(handler->session_closed, "closed");
    }

    void listen(pel::pel_agent_server_handler_t::signal_t& signal, const std::string& name) {
        signal.connect([this, name] { seen.push_back(name); });
    }

    // Turns the main loop until `n` events reached the GTK thread.
    bool wait_for_events(std::size_t n) {
        return kavex_test::run_until([&] { return seen.size() >= n; });
    }

    bool wait_for_line(const kavex_test::log_capture& log, unsigned long priority, const std::string& text) {
        return kavex_test::run_until([&] { return log.has(priority, text); });
    }

    KxTestDir dir;
    const std::vector<std::string> paths{dir.file("scanner.sock"), dir.file("warlin.sock")};
    agent_site_t agent_site;
    pel::pel_agent_t agent;
    job_queue_t queue;
    std::unique_ptr<pel::pel_agent_server_handler_t> handler;
    std::vector<std::string> seen;
};

typedef std::vector<std::string> names_t;

} // namespace

TEST(AgentEvents, CodesOfOneWriteReachTheGtkThreadInOrder) {
    // Made first, gone last: the server's thread logs until the site ends.
    kavex_test::log_capture log(6);
    events_site_t site(true);
    const mode_t umask_before = umask(022);
    site.start();
    EXPECT_EQ(022u, umask(umask_before)) << "the process umask is left alone";
    for (const std::string& path : site.paths)
        EXPECT_EQ(0140600u, file_mode(path)) << path;

    event_peer_t peer(site.paths[0]);
    peer.send({1, 2, 3, 5});
    ASSERT_TRUE(site.wait_for_events(4));
    EXPECT_EQ((names_t{"config", "rights", "status", "bases"}), site.seen);
    std::vector<std::string> lines;
    for (const auto& l : log.lines())
        if (l.first == 6)
            lines.push_back(l.second);
    EXPECT_EQ((names_t{"Agent has received updated configuration", "Agent has received updated rights",
                       "es server status has been changed", "Bases have been updated."}),
              lines);

    // The monitor's socket carries the same events, also while the first
    // connection stays open.
    event_peer_t second(site.paths[1]);
    second.send({2});
    peer.send({1});
    ASSERT_TRUE(site.wait_for_events(6));
}

TEST(AgentEvents, UnknownCodesAreLoggedAndTheConnectionGoesOn) {
    // Made first, gone last: the server's thread logs until the site ends.
    kavex_test::log_capture log(7);
    events_site_t site(true);
    site.start();
    event_peer_t peer(site.paths[0]);
    peer.send({7, 0, -1, 100000, 4, 2});
    ASSERT_TRUE(site.wait_for_events(1));
    EXPECT_EQ((names_t{"rights"}), site.seen);
    for (const char* text : {"unknown event:7", "unknown event:0", "unknown event:-1", "unknown event:100000"})
        EXPECT_TRUE(log.has(4, text)) << text;
    EXPECT_TRUE(log.has(7, "server event:4"));
    EXPECT_FALSE(log.has(4, "unknown event:4"));
}

TEST(AgentEvents, EndOfTheConnectionClosesTheSessionOnce) {
    // Made first, gone last: the server's thread logs until the site ends.
    kavex_test::log_capture log(4);
    events_site_t site(true);
    site.start();
    {
        // Half a code, then the agent goes.
        event_peer_t peer(site.paths[0]);
        peer.send_bytes(std::string("\0\0", 2));
    }
    ASSERT_TRUE(site.wait_for_events(1));
    EXPECT_EQ((names_t{"closed"}), site.seen);
    EXPECT_TRUE(log.has(4, "agent sesion closed!"));

    // The code itself closes the session and the connection keeps being
    // read; its end closes the session once more.
    event_peer_t peer(site.paths[1]);
    peer.send({99999, 1});
    ASSERT_TRUE(site.wait_for_events(3));
    peer.close();
    ASSERT_TRUE(site.wait_for_events(4));
    EXPECT_EQ((names_t{"closed", "closed", "config", "closed"}), site.seen);
}

TEST(AgentEvents, NothingHappensOutsideCentralProtectionMode) {
    // Made first, gone last: the server's thread logs until the site ends.
    kavex_test::log_capture log(7);
    events_site_t site(false);
    site.start();
    {
        event_peer_t peer(site.paths[0]);
        peer.send({1, 2, 3, 5, 99999});
    }
    // The end of the connection is the last thing the server reads.
    ASSERT_TRUE(kavex_test::run_until([&] {
        int closes = 0;
        for (const auto& l : log.lines())
            closes += l.second == "server event:99999";
        return closes == 2;
    }));
    kavex_test::run_pending();
    EXPECT_TRUE(site.seen.empty());
    for (const auto& l : log.lines())
        EXPECT_LE(7u, l.first) << l.second;
    EXPECT_EQ(0u, site.queue.queue.queued());
}

TEST(AgentEvents, ConnectionsOfOtherUsersAreClosedUnheard) {
    // Made first, gone last: the server's thread logs until the site ends.
    kavex_test::log_capture log(4);
    if (geteuid() != 0)
        GTEST_SKIP() << "connecting as another user needs root";
    events_site_t site(true);
    ::chmod(site.dir.path().c_str(), 0755);
    site.start();
    // The mode alone keeps others out; opened up, the peer check still does.
    ASSERT_EQ(0, ::chmod(site.paths[0].c_str(), 0666));

    // The stand-in agent's way of pushing, run as nobody; forked and
    // replaced at once, as the test runs threads. The server may close the
    // connection before the codes are written, or after: either way it ends.
    const std::string script =
        "import socket,struct,sys\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        "s.connect(sys.argv[1])\n"
        "try:\n"
        "    s.sendall(struct.pack('>iii',1,2,3))\n"
        "    s.recv(1)\n"
        "except (ConnectionResetError, BrokenPipeError):\n"
        "    pass\n";
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(126);
        execl("/usr/bin/python3", "python3", "-c", script.c_str(), site.paths[0].c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_LT(0, child);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // The server closed the connection: the peer's read ended.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(site.wait_for_line(log, 4,
                                   "server for agent: refused connection of uid 65534 (pid " + std::to_string(child) +
                                       ") on " + site.paths[0]));

    event_peer_t own(site.paths[0]);
    own.send({5});
    ASSERT_TRUE(site.wait_for_events(1));
    EXPECT_EQ((names_t{"bases"}), site.seen) << "nothing of the other user's was dispatched";
}

TEST(AgentEvents, OnlyAStaleSocketOfOursIsRemovedFromThePath) {
    KxTestDir dir;
    // A socket of ours that nobody listens on any more.
    const std::string stale = dir.file("stale.sock");
    {
        events_site_t first(true);
        first.start({stale, dir.file("other.sock")});
    }
    ASSERT_EQ(0140600u, file_mode(stale));
    events_site_t site(true);
    site.start({stale, dir.file("other.sock")});
    event_peer_t peer(stale);
    peer.send({3});
    ASSERT_TRUE(site.wait_for_events(1));

    const std::string file = dir.file("file"), folder = dir.file("folder"), link = dir.file("link");
    std::ofstream(file) << "somebody's";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, ::symlink(stale.c_str(), link.c_str()));
    for (const std::string& path : {file, folder, link}) {
        SCOPED_TRACE(path);
        events_site_t other(true);
        try {
            other.start({dir.file("free.sock"), path});
            ADD_FAILURE() << "the server started";
        } catch (const pel::pel_error_t& e) {
            EXPECT_EQ(path + " exists and is not a socket of this user", std::string(e.what()));
        }
    }
    EXPECT_EQ("somebody's", read_text(file));
    EXPECT_EQ(040700u, file_mode(folder));
    EXPECT_EQ(0120777u, file_mode(link));
}

// A server that cannot listen on every path leaves no socket file behind;
// one that ran takes its own away when asked, at the program's end, and
// leaves what somebody put at a path meanwhile.
TEST(AgentEvents, SocketFilesGoWithTheServerOnlyWhileTheyAreItsOwn) {
    KxTestDir dir;
    const std::string free = dir.file("free.sock");
    {
        events_site_t failed(true);
        // Longer than a Unix socket address may be.
        EXPECT_THROW(failed.start({free, dir.file(std::string(120, 'x'))}), boost::system::system_error);
    }
    EXPECT_EQ(0u, file_mode(free));

    events_site_t site(true);
    site.start();
    ASSERT_EQ(0, ::unlink(site.paths[0].c_str()));
    std::ofstream(site.paths[0]) << "somebody's";
    site.handler->remove_socket_files();
    EXPECT_EQ("somebody's", read_text(site.paths[0]));
    EXPECT_EQ(0u, file_mode(site.paths[1]));
}

TEST(AgentEvents, StandInPushesAfterTheSubscriptionAndAClosedSessionResubscribes) {
    // Made first, gone last: the server's thread logs until the site ends.
    kavex_test::log_capture log(6);
    KxTestDir dir;
    const std::string pushes = dir.file("pushes");
    events_site_t site(true, {"--push", "7", "1,2,3,5", "--push", "61", "partial,close", "--push-record", pushes});
    char name[] = "kavex-pel";
    char* argv[] = {name, nullptr};
    pel::agent_subscriber_t subscriber(1, argv, site.agent);
    site.start(subscriber.get_addresses());
    site.handler->session_closed.connect([&] { subscriber.resubscribe(); });

    subscriber.subscribe();
    ASSERT_TRUE(site.wait_for_events(5));
    // The scanner's codes come in order; the monitor's broken code closes
    // its session, somewhere between them.
    names_t codes;
    for (const std::string& s : site.seen)
        if (s != "closed")
            codes.push_back(s);
    EXPECT_EQ((names_t{"config", "rights", "status", "bases"}), codes);
    EXPECT_EQ(1, std::count(site.seen.begin(), site.seen.end(), "closed"));
    EXPECT_TRUE(log.has(4, "agent sesion closed!"));
    // The closed session renewed the subscription: four messages more.
    ASSERT_TRUE(kavex_test::run_until([&] {
        int n = 0;
        for (const request_t& r : requests(site.agent_site.record))
            n += r.id == 0x2012 || r.id == 0x2010;
        return n == 8;
    }));
    EXPECT_NE(std::string::npos, read_text(pushes).find("pushed " + subscriber.get_addresses()[1]));
    // They are in /tmp, under this test's process id.
    site.handler->remove_socket_files();
}

namespace {

// What the stand-in agent's --push-to printed and its exit status.
struct push_outcome_t {
    std::string said;
    int status = -1;
};

push_outcome_t push_to(const std::string& address, const std::string& codes, const std::string& seconds) {
    const std::vector<std::string> args = {KAVEX_TEST_SOURCE_DIR "/sim/agent/kavex-agent", "--push-to", address, codes,
                                           seconds};
    std::vector<gchar*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    push_outcome_t outcome;
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status,
                     nullptr)) {
        outcome.said = out ? out : "";
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    g_free(out);
    return outcome;
}

// A listening socket of the test's own, at `path`.
int listen_at(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
        throw std::runtime_error("cannot listen at " + path);
    return fd;
}

} // namespace

// The run command's way of sending an event by hand: against the program's
// event server the codes are read, the pusher says so and exits 0.
TEST(AgentEvents, StandInsPushToEndsWellWhenTheServerReadTheCodes) {
    // Made first, gone last: the server's thread logs until the site ends.
    kavex_test::log_capture log(6);
    events_site_t site(true);
    site.start();
    const push_outcome_t pushed = push_to(site.paths[0], "1,2", "60");
    EXPECT_EQ("closed after reading\n", pushed.said);
    EXPECT_EQ(0, pushed.status);
    ASSERT_TRUE(site.wait_for_events(3));
    EXPECT_EQ((names_t{"config", "rights", "closed"}), site.seen);
}

// A push that did not get through fails, and says how.
TEST(AgentEvents, StandInsPushToFailsWhenTheCodesWereNotRead) {
    KxTestDir dir;
    const std::string path = dir.file("listener.sock");
    const struct {
        const char* said;
        // What the listener does with the connection that comes in.
        std::function<void(int listener)> listen;
        // How long the pusher waits for the listener.
        const char* seconds;
    } cases[] = {
        {"closed unread\n",
         [](int listener) {
             // Closed once the codes are there, none of them read.
             const int conn = ::accept(listener, nullptr, nullptr);
             pollfd in = {conn, POLLIN, 0};
             ::poll(&in, 1, -1);
             ::close(conn);
         },
         "60"},
        // Never taken from the queue: neither read nor closed.
        {"left open\n", [](int) {}, "0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        ::unlink(path.c_str());
        const int listener = listen_at(path);
        std::thread peer(c.listen, listener);
        const push_outcome_t pushed = push_to(path, "2", c.seconds);
        peer.join();
        ::close(listener);
        EXPECT_EQ(c.said, pushed.said);
        EXPECT_EQ(6, pushed.status);
    }
    ::unlink(path.c_str());
    const push_outcome_t nobody = push_to(path, "2", "0.5");
    EXPECT_EQ("cannot connect: No such file or directory\n", nobody.said);
    EXPECT_EQ(4, nobody.status);
}
