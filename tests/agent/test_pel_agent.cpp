// The agent client against the stand-in agent over real sockets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>

#include "agent/pel_agent.h"
#include "agent_test_support.h"
#include "base/env_guard.h"
#include "base/pel_error.h"
#include "base/temp_dir.h"
#include "base/pel_io.h"
#include "main_loop_runner.h"
#include "agent/global_stat.h"
#include "utils/kx_exception.h"
#include "journal/journal.h"

using namespace agent_test;

// Five status requests, ten configuration requests, and one each of rights, announcement and
// subscription make the 18 recorded. The agent accepts only two connections, so the client keeps
// them open across requests.
TEST(AgentClient, TwoConnectionsCarryEveryRequest) {
    agent_site_t site({"--config", "k=v"});
    pel::pel_agent_t agent(site.address());
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(agent.get_status().es_ok());
        EXPECT_EQ("v", agent.get_config(pel_agent::scanner_app_id())->at("k"));
        EXPECT_EQ("v", agent.get_config(pel_agent::warlin_app_id())->at("k"));
    }
    agent.update_rights();
    agent.i_am(pel_agent::warlin_app_id(), "user", "");
    agent.subscr(pel_agent::scanner_app_id(), "/tmp/events");
    EXPECT_EQ(18u, requests(site.record).size());
    EXPECT_EQ(2, lines_of(site.accepts));

    // The scanner's requests go over one connection, the monitor's over the other.
    int scanner_conn = 0, warlin_conn = 0;
    // Each configuration request carries 1 and then the app id, 7 for the scanner and 61 for the
    // monitor; the first request seen for each app fixes that app's connection.
    for (const request_t& r : requests_of(site.record, 0x2003)) {
        wire_t w = r.fields();
        EXPECT_EQ(1u, w.u32());
        int& conn = w.u32() == 7 ? scanner_conn : warlin_conn;
        if (conn == 0)
            conn = r.conn;
        EXPECT_EQ(conn, r.conn);
    }
    EXPECT_NE(scanner_conn, warlin_conn);
    EXPECT_EQ(warlin_conn, requests_of(site.record, 0x2012).at(0).conn);
    // 0x2011 is the only message type left among the 18, so it is the status request, and it goes
    // over the scanner's connection.
    EXPECT_EQ(scanner_conn, requests_of(site.record, 0x2011).at(0).conn);
}

TEST(AgentClient, StatusChangesRaiseTheSignalOnce) {
    agent_site_t site({"--status", "2", "0"});
    pel::pel_agent_t agent(site.address());
    signal_count_t changes(agent.agent_status_changed);

    // The client starts out holding (-1, 1), so the first answer is already a change; the same
    // answer again raises nothing.
    EXPECT_EQ(pel::pel_agent_status_t(2, 0), agent.get_status());
    EXPECT_EQ(pel::pel_agent_status_t(2, 0), agent.get_status());
    EXPECT_EQ(1, changes.count);

    site.agent->Stop();
    // A stopped agent reads as (-1, 1), and this is reported once however often the status is
    // asked.
    EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status());
    EXPECT_EQ(2, changes.count);
    EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status());
    EXPECT_EQ(2, changes.count);
}

TEST(AgentClient, ScriptedStatusesComeBackInOrder) {
    const std::vector<std::pair<int, int>> script = {{0, 0}, {1, 0}, {2, 0}, {2, 5}, {3, 0}, {3, 4}, {4, 3}};
    std::vector<std::string> switches;
    for (const auto& s : script)
        switches.insert(switches.end(), {"--status", std::to_string(s.first), std::to_string(s.second)});
    agent_site_t site(switches);
    pel::pel_agent_t agent(site.address());
    signal_count_t changes(agent.agent_status_changed);
    // Each scripted status differs from the one before it, so all seven raise the signal.
    for (const auto& s : script)
        EXPECT_EQ(pel::pel_agent_status_t(s.first, s.second), agent.get_status());
    // When the script runs out, the agent keeps answering its last status, which raises nothing.
    EXPECT_EQ(pel::pel_agent_status_t(4, 3), agent.get_status());
    EXPECT_EQ(7, changes.count);
}

TEST(AgentClient, ReconnectsToAnAgentRestartedOnTheSamePath) {
    agent_site_t site;
    pel::pel_agent_t agent(site.address());
    EXPECT_TRUE(agent.get_status().es_ok());
    // Killed, the agent leaves its socket file behind: nobody answers there.
    site.agent->Kill();
    ASSERT_TRUE(exists_lstat(site.socket));
    // Connecting to a socket file that has no listener gives (-1, 1) rather than an error.
    EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status());

    site.start({"--status", "3", "0"});
    // A new agent on the same path is found again within the polling of eventually().
    EXPECT_TRUE(kavex_test::eventually([&] { return agent.get_status() == pel::pel_agent_status_t(3, 0); }));
}

TEST(AgentClient, RightsRequestAndAnswer) {
    agent_site_t site({"--rights", "47=1", "--rights", "54=0", "--rights", "99=0"});
    pel::pel_agent_t agent(site.address());
    signal_count_t stored(agent.rights_stored);
    kavex_test::log_capture log;
    agent.update_rights();
    EXPECT_EQ(1, stored.count);

    const std::vector<request_t> sent = requests_of(site.record, 0x200f);
    ASSERT_EQ(1u, sent.size());
    // A rights request carries app 7, the scanner's name, the process id, then the count and the
    // six right ids in index order.
    wire_t w = sent[0].fields();
    EXPECT_EQ(7u, w.u32());
    EXPECT_EQ("kavex-scanner", w.str());
    EXPECT_EQ(static_cast<std::uint32_t>(getpid()), w.u32());
    ASSERT_EQ(6u, w.u32());
    for (unsigned id : {47u, 48u, 50u, 51u, 52u, 54u})
        EXPECT_EQ(id, w.u32());
    EXPECT_TRUE(w.at_end());

    // Rights 48 to 52 are absent from the answer and stay granted, 54=0 clears standalone_mode,
    // and 99 is not a right here.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(agent.get_rights().get(static_cast<pel_rights::rights_enum>(i)));
    EXPECT_FALSE(agent.get_rights().get(pel_rights::standalone_mode));
    // The level-7 log line lists every right as name:value, each followed by a comma and a space.
    EXPECT_TRUE(log.has(7,
                        "new rights:run_linux_scan:1, change_linux_scan_par:1, run_linux_warlin:1, "
                        "change_linux_warlin_par:1, stop_linux_warlin:1, standalone_mode:0, "));
}

TEST(AgentClient, RightsAndConfigurationPerApplication) {
    agent_site_t site({"--app-rights", "7", "47=0", "--app-rights", "61", "47=1", "--app-config", "7", "k=x",
                       "--app-config", "7", "k=y", "--app-config", "61", "Warlin/ExcludedPaths=/srv"});
    pel::pel_agent_t agent(site.address());
    agent.update_rights();
    // update_rights takes the scanner's answer: app 7 refuses 47, while app 61 grants it.
    EXPECT_FALSE(agent.get_rights().get(pel_rights::run_linux_scan));

    // A key that comes twice keeps the later value.
    EXPECT_EQ((pel::agent_client_if::params_t{{"k", "y"}}), *agent.get_config(pel_agent::scanner_app_id()));
    EXPECT_EQ((pel::agent_client_if::params_t{{"Warlin/ExcludedPaths", "/srv"}}),
              *agent.get_config(pel_agent::warlin_app_id()));

    const std::vector<request_t> sent = requests_of(site.record, 0x2003);
    ASSERT_EQ(2u, sent.size());
    // The second configuration request is the monitor's: 1, app 61, its name, and a zero where
    // other requests carry the process id.
    wire_t w = sent[1].fields();
    EXPECT_EQ(1u, w.u32());
    EXPECT_EQ(61u, w.u32());
    EXPECT_EQ("kavex-warlin", w.str());
    EXPECT_EQ(0u, w.u32()); // the configuration request carries no process id
    EXPECT_TRUE(w.at_end());
}

TEST(AgentClient, StoreSendsItsKeysInAscendingOrder) {
    agent_site_t site;
    pel::pel_agent_t agent(site.address());
    pel::agent_client_if::params_t params;
    // Keys go in out of order and come out ascending; the capital S sorts before a and b, and the
    // value with a space and a comma goes out as given.
    params["b"] = "2";
    params["Scanner/ScannerExcludedPaths"] = "/x y,/z";
    params["a"] = "1";
    agent.set_config(pel_agent::warlin_app_id(), params);

    const std::vector<request_t> sent = requests_of(site.record, 0x200e);
    ASSERT_EQ(1u, sent.size());
    wire_t w = sent[0].fields();
    // The layout is app id, app name, process id, number of pairs, then key and value strings
    // alternately.
    EXPECT_EQ(61u, w.u32());
    EXPECT_EQ("kavex-warlin", w.str());
    EXPECT_EQ(static_cast<std::uint32_t>(getpid()), w.u32());
    ASSERT_EQ(3u, w.u32());
    for (const char* s : {"Scanner/ScannerExcludedPaths", "/x y,/z", "a", "1", "b", "2"})
        EXPECT_EQ(s, w.str());
    EXPECT_TRUE(w.at_end());
}

TEST(AgentClient, AnnouncementAndSubscription) {
    agent_site_t site;
    pel::pel_agent_t agent(site.address());
    agent.i_am(pel_agent::scanner_app_id(), "bob", "kavex-pel --tray");
    agent.subscr(pel_agent::warlin_app_id(), "/tmp/kavex-agent.bob.12");

    // An announcement carries app, name and process id, then user and command line; a subscription
    // carries the socket path in their place.
    wire_t iam = requests_of(site.record, 0x2012).at(0).fields();
    EXPECT_EQ(7u, iam.u32());
    EXPECT_EQ("kavex-scanner", iam.str());
    EXPECT_EQ(static_cast<std::uint32_t>(getpid()), iam.u32());
    EXPECT_EQ("bob", iam.str());
    EXPECT_EQ("kavex-pel --tray", iam.str());
    EXPECT_TRUE(iam.at_end());

    wire_t sub = requests_of(site.record, 0x2010).at(0).fields();
    EXPECT_EQ(61u, sub.u32());
    EXPECT_EQ("kavex-warlin", sub.str());
    EXPECT_EQ(static_cast<std::uint32_t>(getpid()), sub.u32());
    EXPECT_EQ("/tmp/kavex-agent.bob.12", sub.str());
    EXPECT_TRUE(sub.at_end());
}

TEST(AgentClient, RepliesThatFailTheirChecks) {
    typedef std::function<void(pel::pel_agent_t&)> request_t;
    // Client names that begin each exception text, each paired with a call that sends that
    // client's request.
    const std::pair<std::string, request_t> requests[] = {
        {"ConfigStoreClient",
         [](pel::pel_agent_t& a) { a.set_config(pel_agent::scanner_app_id(), pel::agent_client_if::params_t()); }},
        {"ConfigClient", [](pel::pel_agent_t& a) { a.get_config(pel_agent::warlin_app_id()); }},
        {"RightsClient", [](pel::pel_agent_t& a) { a.update_rights(); }},
        {"IAmClient", [](pel::pel_agent_t& a) { a.i_am(pel_agent::scanner_app_id(), "u", ""); }},
        {"SubscribeClient", [](pel::pel_agent_t& a) { a.subscr(pel_agent::warlin_app_id(), "/tmp/e"); }},
    };
    // Switches that make every agent reply bad, each with the text every client must report after
    // its name; response types 3 and -1 are both rejected.
    const std::pair<std::vector<std::string>, std::string> replies[] = {
        {{"--response-type", "3"}, "::invalid response type ->3"},
        {{"--response-type", "-1"}, "::invalid response type ->-1"},
        {{"--response-code", "2"}, "::ParseResponse - invalid response code"},
    };
    for (const auto& reply : replies) {
        ipc_log_t ipc_log;
        agent_site_t site(reply.first);
        pel::pel_agent_t agent(site.address());
        signal_count_t stored(agent.rights_stored);
        for (const auto& request : requests) {
            const std::string text = request.first + reply.second;
            SCOPED_TRACE(text);
            try {
                request.second(agent);
                ADD_FAILURE() << "no exception";
            } catch (const kavex::base::KxException& e) {
                // The same text must appear in the exception and, after a prefix, in the IPC log.
                EXPECT_EQ(text, e.what());
            }
            EXPECT_TRUE(ipc_log.contains("in parse client response: " + text));
        }
        // A failed rights request keeps the rights held before, and says
        // nothing new was stored.
        EXPECT_TRUE(agent.get_rights().get(pel_rights::run_linux_scan));
        EXPECT_EQ(0, stored.count);
    }

    // The status message answers code 1 always; a wrong one is no status.
    agent_site_t site({"--response-code", "2"});
    pel::pel_agent_t agent(site.address());
    EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status());
}

TEST(AgentClient, AddressesThatNameNoFile) {
    // None of these names an existing socket file, the inet and empty forms included, so each one
    // fails the same way.
    for (const std::string address : {"local:/nonexistent", "inet:5000@127.0.0.1", "unix:"}) {
        SCOPED_TRACE(address);
        pel::pel_agent_t agent(address);
        signal_count_t changes(agent.agent_status_changed);
        try {
            agent.get_config(pel_agent::scanner_app_id());
            ADD_FAILURE() << "no exception";
        } catch (const pel::pel_error_t& e) {
            EXPECT_EQ("file " + address + " does not exist", e.what());
        }
        EXPECT_THROW(agent.set_config(pel_agent::warlin_app_id(), {}), pel::pel_error_t);
        // The status request fails quietly: (-1, 1) is also the initial status, so no change is
        // signalled.
        EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status());
        EXPECT_EQ(0, changes.count);
    }
}

TEST(AgentClient, UnknownApplicationIdentity) {
    agent_site_t site;
    pel::pel_agent_t agent(site.address());
    try {
        // App id 8 is neither the scanner's 7 nor the monitor's 61, and it is rejected before
        // anything is sent.
        agent.get_config(pel_agent::agent_app_id_t(8, "kavex-other"));
        ADD_FAILURE() << "no exception";
    } catch (const pel::pel_error_t& e) {
        EXPECT_EQ(std::string("unknown agent app id:8:kavex-other"), e.what());
    }
    EXPECT_TRUE(requests(site.record).empty());
}

TEST(AgentClient, AnAgentThatNeverAnswersCostsOneDeadline) {
    agent_site_t site({"--delay", "3600"});
    pel::pel_agent_t agent(site.address());
    // An agent that delays for an hour costs one request deadline, after which the status is (-1,
    // 1).
    EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status());
}

// An agent that stops answering costs one full deadline; the requests after
// it get the short one until the agent answers again, and then the full one.
TEST(AgentClient, AStoppedAgentCostsTheFullDeadlineOnce) {
    using clock = std::chrono::steady_clock;
    // The full deadline in milliseconds; the checks allow 100 ms of slack below it and call
    // anything under half of it short.
    const long full = pel::pel_agent_t::request_timeout_seconds * 1000;
    // Milliseconds that the request took.
    const auto timed = [](const std::function<void()>& request) {
        const clock::time_point start = clock::now();
        request();
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count());
    };
    agent_site_t site;
    pel::pel_agent_t agent(site.address());
    ASSERT_EQ(pel::pel_agent_status_t(2, 0), agent.get_status());

    site.agent->Pause();
    // The first request to the paused agent waits out the full deadline; the next two give up in
    // under half of it.
    EXPECT_LE(full - 100, timed([&] { EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status()); }));
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(full / 2, timed([&] { EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status()); }));

    site.agent->Continue();
    const clock::time_point until = clock::now() + std::chrono::seconds(60);
    // Polls for up to 60 seconds until the agent answers (2, 0) again.
    while (agent.get_status() != pel::pel_agent_status_t(2, 0) && clock::now() < until) {
    }
    ASSERT_EQ(pel::pel_agent_status_t(2, 0), agent.get_status());
    site.agent->Pause();
    // Once the agent has answered again, the next pause costs the full deadline once more.
    EXPECT_LE(full - 100, timed([&] { EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status()); }));
    site.agent->Continue();
}

TEST(AgentClient, SwitchingCentralProtectionOff) {
    // The journal is on a home of its own and reached through the job queue.
    temp_dir_t home;
    env_guard_t env;
    env.set("HOME", home.path());
    job_queue_t queue;
    agent_site_t site({"--status", "2", "0", "--rights", "54=0"});
    pel::pel_agent_t agent(site.address());
    signal_count_t mode_changes(agent.es_mode_changed);
    // Setting the same mode twice signals only the first change.
    agent.set_es_mode(true);
    agent.set_es_mode(true);
    EXPECT_EQ(1, mode_changes.count);
    // With 54=0 refusing standalone mode and status (2, 0), switching off is refused: the mode
    // stays on and no signal is raised.
    agent.update_rights();

    agent.set_es_mode(false);
    EXPECT_TRUE(agent.get_es_mode());
    EXPECT_EQ(1, mode_changes.count);
    // Waits in the main loop until the message appears, rather than reading the journal at once.
    ASSERT_TRUE(kavex_test::run_until([] { return !pel::journal()->get_messages().empty(); }));
    const std::vector<pel::message_t> records = pel::journal()->get_messages();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(pel::notify::important_message, records[0].type);
    EXPECT_EQ("ES Agent", records[0].component);
    EXPECT_EQ("The disabling from central protection server is forbidden by the administrator.", records[0].text);

    // An agent that cannot be reached cannot keep the user in the mode.
    site.agent->Stop();
    // The status is now (-1, 1), which needs new settings, so the mode switches off, and no second
    // journal message is written.
    agent.set_es_mode(false);
    EXPECT_FALSE(agent.get_es_mode());
    EXPECT_EQ(2, mode_changes.count);
    kavex_test::run_pending();
    EXPECT_EQ(1u, pel::journal()->get_messages().size());
}

TEST(AgentClient, SwitchingOffWithTheStandaloneRightOrAStatusThatNeedsNewSettings) {
    // Switching off works with status (2, 0) when 54 is not refused, and with statuses (1, 0) and
    // (3, 4), which need new settings, even when 54 is refused.
    for (const std::vector<std::string>& switches :
         {std::vector<std::string>{"--status", "2", "0"},
          std::vector<std::string>{"--status", "1", "0", "--rights", "54=0"},
          std::vector<std::string>{"--status", "3", "4", "--rights", "54=0"}}) {
        agent_site_t site(switches);
        pel::pel_agent_t agent(site.address());
        agent.update_rights();
        agent.set_es_mode(true);
        agent.set_es_mode(false);
        EXPECT_FALSE(agent.get_es_mode());
    }
}

TEST(AgentClient, GlobalStatisticsAsTenPairs) {
    agent_site_t site;
    pel::pel_agent_t agent(site.address());
    pel::global_stat_t stat;
    for (std::size_t i = 0; i < pel::global_stat_t::size; ++i)
        stat[i] = 100 + i;
    // 2^32 + 5 in the low scanned-size counter goes out as 5, its low 32 bits.
    stat[pel::global_stat_t::scanned_size_low] = (std::uint64_t(1) << 32) + 5;
    kavex_test::log_capture log;
    EXPECT_TRUE(agent.send_global_stat(pel_agent::warlin_app_id(), stat));

    const std::vector<request_t> sent = requests_of(site.record, 0x2005);
    ASSERT_EQ(1u, sent.size());
    wire_t w = sent[0].fields();
    ASSERT_EQ(10u, w.u32());
    // Ten (type, count) pairs in the order the client sends them; the values 104 and 109 do not
    // appear, and the level-4 warning about skipped statistics is logged.
    const std::pair<unsigned, unsigned> pairs[] = {{4, 100},  {9, 101}, {0, 102},  {1, 103}, {5, 107},
                                                   {21, 106}, {3, 105}, {33, 108}, {17, 5},  {44, 110}};
    for (const auto& p : pairs) {
        EXPECT_EQ(p.first, w.u32());
        EXPECT_EQ(p.second, w.u32());
    }
    EXPECT_TRUE(w.at_end());
    EXPECT_TRUE(log.has(4, "skip malicious statistics!"));
    EXPECT_TRUE(log.has(7,
                        "send stat: [type:count]:[4:100] [9:101] [0:102] [1:103] [5:107] [21:106] [3:105] "
                        "[33:108] [17:5] [44:110] "));
}

TEST(AgentClient, GlobalStatisticsTheAgentRefuses) {
    // With stat code 0 the agent refuses, and send_global_stat returns false after a single
    // request, without retrying.
    agent_site_t site({"--stat-code", "0"});
    pel::pel_agent_t agent(site.address());
    EXPECT_FALSE(agent.send_global_stat(pel_agent::scanner_app_id(), pel::global_stat_t()));
    EXPECT_EQ(1u, requests_of(site.record, 0x2005).size());
}

TEST(AgentClient, CopiesShareOneState) {
    agent_site_t site;
    pel::pel_agent_t agent(site.address());
    // The copy and the original share one state: a mode change made through the copy shows on the
    // original and raises the original's signal.
    pel::pel_agent_t copy(agent);
    signal_count_t changes(agent.es_mode_changed);
    copy.set_es_mode(true);
    EXPECT_TRUE(agent.get_es_mode());
    EXPECT_EQ(1, changes.count);
    EXPECT_EQ(&agent.get_rights(), &copy.get_rights());
}

TEST(AgentClient, AnAgentOfAnotherUserIsRefused) {
    // Running an agent under another uid needs root; the client must refuse that agent's socket
    // and log why.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can start the stand-in agent under another user id";
    KxTestDir dir;
    other_user_agent_t stranger(dir.path());
    ipc_log_t ipc_log;
    pel::pel_agent_t agent(stranger.address());
    EXPECT_EQ(pel::pel_agent_status_t(-1, 1), agent.get_status());
    EXPECT_TRUE(ipc_log.contains("neither root nor our user"));
}
