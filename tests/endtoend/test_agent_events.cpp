// The central-protection agent's events end to end: the program runs in
// central protection mode against the stand-in agent, which answers, records
// the requests and, once the program subscribed, pushes events to it.
#include <gtest/gtest.h>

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

} // namespace
