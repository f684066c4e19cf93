// The central-protection agent's events end to end: the program runs in
// central protection mode against the stand-in agent, which answers, records
// the requests and, once the program subscribed, pushes events to it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "desktop.h"
#include "monitor_road.h"
#include "road.h"
#include "tests/ipc/kx_agent_stand_in.h"
#include "warlin_stand_in.h"

namespace {

using EndToEndAgent = endtoend::road_test_t;
using endtoend::display_t;
using endtoend::eventually;
using endtoend::pushed_address;

const unsigned config_request = 0x2003;
const unsigned rights_request = 0x200f;
const unsigned subscription = 0x2010;

// The message ids the stand-in recorded, in order ("id=XXXX body=..." lines).
std::vector<unsigned> recorded_ids(const std::string& record) {
    std::vector<unsigned> ids;
    for (const std::string& line : KxAgentStandIn::Requests(record))
        if (line.rfind("id=", 0) == 0 && line.size() >= 7)
            ids.push_back(static_cast<unsigned>(std::stoul(line.substr(3, 4), nullptr, 16)));
    return ids;
}

// How many requests of `id` came after the first subscription.
int after_subscription(const std::string& record, unsigned id) {
    const std::vector<unsigned> ids = recorded_ids(record);
    bool subscribed = false;
    int n = 0;
    for (unsigned i : ids) {
        if (i == subscription)
            subscribed = true;
        else if (subscribed && i == id)
            ++n;
    }
    return n;
}

// The scanner's subscriptions (application 7, the first field of the body).
int scanner_subscriptions(const std::string& record) {
    int n = 0;
    for (const std::string& line : KxAgentStandIn::Requests(record))
        if (line.rfind("id=2010 body=00000007", 0) == 0)
            ++n;
    return n;
}

TEST_F(EndToEndAgent, AgentEvents) {
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string record = dir.file("record");
    const std::string pushes = dir.file("pushes");
    // Status (2,0): the agent is up and manages this computer. After the
    // scanner's subscription: new configuration, new rights, a new status,
    // and the end of the agent's session.
    auto agent = std::make_unique<KxAgentStandIn>(std::vector<std::string>{
        "--unix", socket, "--record", record, "--status", "2", "0", "--push", "7", "1,2,3,99999", "--push-record",
        pushes, "--app-config", "7", "Scanner/ScannerExcludedPaths=/srv/agent-excluded"});
    start({"-e", "-a", "local:" + socket, "--tray"});

    ASSERT_TRUE(eventually([&] { return pel_test::read_file(pushes).find("pushed ") != std::string::npos; }))
        << pel_test::read_file(pushes) << "\n"
        << pel_test::read_file(record);
    EXPECT_TRUE(eventually([&] { return after_subscription(record, config_request) > 0; }))
        << "the configuration was not asked for again";
    EXPECT_TRUE(eventually([&] { return after_subscription(record, rights_request) > 0; }))
        << "the rights were not read again";
    // The agent's settings are the user's.
    const std::string conf = home_.kavex_dir() + "/kavex-pel.conf";
    EXPECT_TRUE(eventually([&] { return pel_test::read_file(conf).find("/srv/agent-excluded") != std::string::npos; }))
        << pel_test::read_file(conf);
    // The session's end: the subscriptions are made again.
    EXPECT_TRUE(eventually([&] { return scanner_subscriptions(record) >= 2; })) << pel_test::read_file(record);

    // The window says in which mode the program runs.
    ASSERT_EQ("no reply", warlin_test::send_command({"--send", "local:" + command_socket(), "show"}));
    EXPECT_FALSE(display_t::wait_window("^Kavex for Linux central protection mode$").empty());

    // Without its agent the program runs on and serves its user: a second
    // start hands "show" over and ends at once.
    agent.reset();
    pel_test::pel_program_t second(home_, {});
    EXPECT_EQ(0, pel_test::exit_code(second.wait_exit())) << second.output();
    EXPECT_FALSE(display_t::windows("^Kavex for Linux").empty());
    stop_and_expect_saved();
}

// The agent's side of one event connection, as root (the agent's user); the
// program reads what is written on it while it stays open.
class event_peer_t {
public:
    explicit event_peer_t(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~event_peer_t() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool send(std::int32_t code) {
        const std::uint32_t wire = htonl(static_cast<std::uint32_t>(code));
        return connected_ && ::send(fd_, &wire, sizeof wire, MSG_NOSIGNAL) == sizeof wire;
    }

private:
    int fd_;
    bool connected_ = false;
};

// The agent reports new bases: the updater runs after the agent (the script
// alone, without arguments) and the bases' time stamp is rewritten with the
// current time, without a line break.
TEST_F(EndToEndAgent, NewBasesRunTheUpdaterAndStampTheBases) {
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string pushes = dir.file("pushes");
    const std::string updates = home_.path + "/updater.log";
    const std::string stamp = home_.kavex_dir() + "/bases/timestamp";
    ::mkdir((home_.kavex_dir() + "/bases").c_str(), 0700);
    write(stamp, "1000000000\n");
    const std::time_t before = std::time(nullptr);
    KxAgentStandIn agent({"--unix", socket, "--status", "2", "0", "--push", "7", "5", "--push-record", pushes});
    start({"-e", "-a", "local:" + socket, "--tray"}, {"KAVEX_UPDATER_LOG=" + updates});

    ASSERT_TRUE(eventually([&] { return !pushed_address(pushes).empty(); })) << pel_test::read_file(pushes);
    ASSERT_TRUE(eventually([&] { return !pel_test::read_file(updates).empty(); })) << "the updater did not run";
    const std::vector<std::string> runs = endtoend::lines(pel_test::read_file(updates));
    ASSERT_EQ(1u, runs.size()) << pel_test::read_file(updates);
    EXPECT_NE(std::string::npos, runs[0].find(" args= ")) << runs[0];
    std::string stamped;
    EXPECT_TRUE(eventually([&] {
        stamped = pel_test::read_file(stamp);
        return stamped != "1000000000\n";
    }));
    ASSERT_FALSE(stamped.empty());
    EXPECT_EQ(std::string::npos, stamped.find_first_not_of("0123456789")) << "'" << stamped << "'";
    EXPECT_LE(before, std::atol(stamped.c_str()));
    EXPECT_GE(std::time(nullptr), std::atol(stamped.c_str()));
    stop_and_expect_saved();
}

// Events come only from the agent (root) or the program's own user: a
// pusher of another user is kept out by the socket's mode and, where that
// mode let it in, closed unread and logged; its event has no effect.
TEST_F(EndToEndAgent, EventsOfAnotherUserAreRefused) {
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string pushes = dir.file("pushes");
    const std::string updates = home_.path + "/updater.log";
    // Code 4 (accepted, no effect) tells where the program listens.
    KxAgentStandIn agent({"--unix", socket, "--status", "2", "0", "--push", "7", "4", "--push-record", pushes});
    start({"-e", "-a", "local:" + socket, "--tray"}, {"KAVEX_UPDATER_LOG=" + updates});
    ASSERT_TRUE(eventually([&] { return !pushed_address(pushes).empty(); })) << pel_test::read_file(pushes);
    const std::string address = pushed_address(pushes);

    // New bases, said by nobody (uid 65534).
    const std::vector<std::string> stranger = {"setpriv",
                                               "--reuid=65534",
                                               "--regid=65534",
                                               "--clear-groups",
                                               KAVEX_TEST_SOURCE_DIR "/sim/agent/kavex-agent",
                                               "--push-to",
                                               address,
                                               "5"};
    EXPECT_EQ("cannot connect: Permission denied\n", endtoend::run(stranger));
    // Were the socket open to everybody, the stranger still gets nowhere.
    ASSERT_EQ(0, ::chmod(address.c_str(), 0666));
    EXPECT_EQ("closed unread\n", endtoend::run(stranger));
    EXPECT_TRUE(logged("server for agent: refused connection of uid 65534"));

    // The agent's own event, sent after the stranger's, is read: the
    // stranger's would have been read before it.
    event_peer_t root(address);
    ASSERT_TRUE(root.send(3));
    ASSERT_TRUE(logged("es server status has been changed"));
    const std::string log = pel_test::read_file(log_file());
    EXPECT_EQ(std::string::npos, log.find("Bases have been updated.")) << log;
    EXPECT_FALSE(pel_test::exists(updates)) << pel_test::read_file(updates);
    stop_and_expect_saved();
}

// The administrator withholds the scan right while the program starts with
// a folder to scan, and grants it later. The folder asked for at start is
// not kept silently for a scanner that never takes it: the journal says it
// was blocked. Once the agent says the rights changed, the scan the next
// start asks for runs.
TEST_F(EndToEndAgent, AScanRightGrantedAfterStartUpLetsTheNextScanRun) {
    // The log then names the rights each time they are read.
    write_program_conf("debug");
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string pushes = dir.file("pushes");
    const std::string rights = dir.file("rights");
    write(rights, "47=0");
    // Code 4 (accepted, no effect) tells where the program listens.
    KxAgentStandIn agent(
        {"--unix", socket, "--status", "2", "0", "--rights-file", rights, "--push", "7", "4", "--push-record", pushes});
    const std::string folder = home_.path + "/asked";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    const std::string file = folder + "/sample.txt";
    write(file, "nothing to see\n");
    start({"-e", "-a", "local:" + socket, "--tray", "--scan", folder});
    // Naming the folder that was not scanned.
    const std::string blocked = "Blocked by the administrator: You are not allowed to start Scanner. " + folder;
    // Said once the daemon answers, which is when a waiting scan would start.
    ASSERT_TRUE(logged(blocked));
    ASSERT_TRUE(eventually([&] { return !pushed_address(pushes).empty(); })) << pel_test::read_file(pushes);
    EXPECT_EQ(std::string::npos, pel_test::read_file(home_.requests()).find(folder));

    write(rights, "47=1");
    // As the README's central-protection run does it. What the pusher says
    // of the open connection does not matter here; the program's log does.
    endtoend::run({KAVEX_TEST_SOURCE_DIR "/sim/agent/kavex-agent", "--push-to", pushed_address(pushes), "2", "1"});
    ASSERT_TRUE(logged("run_linux_scan:1")) << "the rights were not read again";
    pel_test::pel_program_t second(home_, {"--scan", folder});
    EXPECT_EQ(0, pel_test::exit_code(second.wait_exit())) << second.output();
    EXPECT_TRUE(eventually([&] { return pel_test::read_file(home_.requests()).find(file) != std::string::npos; }))
        << "the folder was not scanned";
    ASSERT_TRUE(logged("scanning finished"));

    // The journal's records are queued after the log's lines: a later
    // start's "show" has them kept before the stop.
    pel_test::pel_program_t show(home_, {});
    EXPECT_EQ(0, pel_test::exit_code(show.wait_exit())) << show.output();
    stop_and_expect_saved();
    const std::string journal = kept(".journal");
    const std::string::size_type at = journal.find(blocked);
    EXPECT_NE(std::string::npos, at) << journal;
    EXPECT_EQ(at, journal.rfind(blocked)) << "one refusal, for the folder asked for at start\n" << journal;
    EXPECT_NE(std::string::npos, journal.find("Scanning finished")) << journal;
}

// An agent that stops answering (stopped by a signal: it still takes
// connections) holds the program for one request's deadline only: its status
// falls to "unreachable", and a second start's "show" is served at once.
TEST_F(EndToEndAgent, AStoppedAgentHoldsTheProgramForOneDeadline) {
    write_program_conf("debug");
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string record = dir.file("record");
    KxAgentStandIn agent({"--unix", socket, "--record", record, "--status", "2", "0"});
    start({"-e", "-a", "local:" + socket, "--tray"});
    ASSERT_TRUE(eventually([&] { return after_subscription(record, config_request) > 0; }))
        << pel_test::read_file(record);
    agent.Pause();
    // The central-protection page asks for the status every 15 s and says
    // what it found; (-1, 1) reads so.
    ASSERT_TRUE(logged("update_view: agent status: Unable to connect to central protection server"));

    pel_test::pel_program_t second(home_, {});
    EXPECT_EQ(0, pel_test::exit_code(second.wait_exit())) << second.output();
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_FALSE(display_t::wait_window("^Kavex for Linux central protection mode$").empty());
    // Well below the 10 s that each request to the stopped agent took
    // before; the margin is for a busy machine.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_GT(5000, ms.count()) << "the show waited " << ms.count() << " ms";
    agent.Continue();
    stop_and_expect_saved();
}

} // namespace

namespace {

using EndToEndAgentRights = endtoend::monitor_road_t;

// The agent denies the scanner: a scan a second start asks for reaches no
// daemon. Judged once a later question of the monitor has shown and been
// answered: commands are served in order, and a scan started when it was
// asked for would have reached the daemon long before.
TEST_F(EndToEndAgentRights, ScanDeniedByTheAgent) {
    ASSERT_TRUE(monitor_.ready);
    with_monitor({"InfectedFiles = report"});
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string record = dir.file("record");
    // The rights change after the subscription (event 2): 47, run a scan,
    // is denied.
    KxAgentStandIn agent(
        {"--unix", socket, "--record", record, "--status", "2", "0", "--rights", "47=0", "--push", "7", "2"});
    const std::string asked = home_.path + "/asked.txt";
    write(asked, "nothing to see\n");
    const std::string threat = marked_file("threat.com");
    start({"-e", "-a", "local:" + socket, "--tray"});
    ASSERT_TRUE(eventually([&] { return after_subscription(record, rights_request) > 0; }))
        << pel_test::read_file(record);

    pel_test::pel_program_t second(home_, {"--scan", asked});
    EXPECT_EQ(0, pel_test::exit_code(second.wait_exit())) << second.output();
    ASSERT_EQ("no reply", notify(threat));
    const std::string popup = display_t::wait_window("^Kavex for Linux - Warlin Guard$");
    ASSERT_FALSE(popup.empty());
    display_t::keys(popup, {"Return"});
    EXPECT_TRUE(eventually([] { return display_t::windows("^Kavex for Linux - Warlin Guard$").empty(); }));
    EXPECT_EQ(std::string::npos, pel_test::read_file(home_.requests()).find(asked))
        << pel_test::read_file(home_.requests());
    stop_and_expect_saved();
}

// The central server's agent sends a monitor key and later no longer sends
// it ("configuration changed"): the key ends at the packaged word, which the
// monitor's file then holds; a pop-up's choice for all files stores the
// monitor's settings again; a key the server sends later still reaches the
// file; and the program starts again from what it stored.
TEST_F(EndToEndAgentRights, AMonitorKeyTheServerNoLongerSendsStopsNothing) {
    ASSERT_TRUE(monitor_.ready);
    with_monitor({"InfectedFiles = report", "ActionJokes = report"});
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string pushes = dir.file("pushes");
    const std::string config = dir.file("config");
    write(config, "61 Warlin/ActionJokes=delete\n");
    // Code 4 (accepted, no effect) tells where the program listens.
    KxAgentStandIn agent(
        {"--unix", socket, "--status", "2", "0", "--config-file", config, "--push", "7", "4", "--push-record", pushes});
    start({"-e", "-a", "local:" + socket, "--tray"});
    const std::string conf = home_.kavex_dir() + "/kavex-warlin.conf";
    const auto holds = [&](const std::string& line) {
        return eventually([&] { return pel_test::read_file(conf).find("\n" + line + "\n") != std::string::npos; });
    };
    ASSERT_TRUE(holds("ActionJokes = delete")) << pel_test::read_file(conf);
    ASSERT_TRUE(eventually([&] { return !pushed_address(pushes).empty(); })) << pel_test::read_file(pushes);
    const auto configuration_changed = [&] {
        endtoend::run({KAVEX_TEST_SOURCE_DIR "/sim/agent/kavex-agent", "--push-to", pushed_address(pushes), "1"});
    };

    write(config, "");
    configuration_changed();
    EXPECT_TRUE(holds("ActionJokes = report")) << pel_test::read_file(conf);

    const std::string threat = marked_file("threat.com");
    ASSERT_EQ("no reply", notify(threat));
    const std::string popup = display_t::wait_window("^Kavex for Linux - Warlin Guard$");
    ASSERT_FALSE(popup.empty());
    // Cure, for every infected file.
    display_t::keys(popup, {"shift+Tab", "space", "Tab", "Return"});
    EXPECT_TRUE(holds("InfectedFiles = cure")) << pel_test::read_file(conf);
    EXPECT_TRUE(holds("ActionJokes = report")) << pel_test::read_file(conf);

    write(config, "61 Warlin/InfectedFiles=move\n");
    configuration_changed();
    EXPECT_TRUE(holds("InfectedFiles = move")) << pel_test::read_file(conf);
    EXPECT_TRUE(holds("ActionJokes = report")) << pel_test::read_file(conf);
    stop_and_expect_saved();
    EXPECT_EQ(std::string::npos, pel_test::read_file(log_file()).find("unknown action"))
        << pel_test::read_file(log_file());

    // Started again, it runs on what it stored.
    start({"-e", "-a", "local:" + socket, "--tray"});
    ASSERT_EQ("no reply", send({"show"}));
    EXPECT_FALSE(display_t::wait_window("^Kavex for Linux central protection mode$").empty());
    stop_and_expect_saved();
    EXPECT_TRUE(holds("InfectedFiles = move")) << pel_test::read_file(conf);
    EXPECT_TRUE(holds("ActionJokes = report")) << pel_test::read_file(conf);
}

} // namespace
