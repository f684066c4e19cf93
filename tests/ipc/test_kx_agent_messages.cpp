/*
 * Checks each agent client message against a scripted agent process: the exact request bytes it
 * records, the fields read from its reply, and the errors raised for bad replies. A bad reply is
 * one with a wrong type or code, one cut short, one that announces an oversized count, or one that
 * arrives too late. Most tests go through AgentExchange: its switches script the agent's answers,
 * and Requests lists each request as its id and hex body. The last test reads the request straight
 * from the wire through a socket pair. H32 and HStr build the expected hex so that a body can be
 * written field by field.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "ipc/kx_agent_status_client.h"
#include "ipc/kx_client_exchange.h"
#include "ipc/kx_config_client.h"
#include "ipc/kx_config_store_client.h"
#include "ipc/kx_iam_client.h"
#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_rights_client.h"
#include "ipc/kx_subscribe_client.h"
#include "kx_agent_exchange.h"
#include "kx_socket_pair.h"
#include "utils/kx_exception.h"

using kavex::base::KxDeadline;
using kavex::base::KxException;
using kavex::base::KxSystemError;
using kavex::base::KxTimeout;
using namespace kavex::relvo;

namespace {

std::string H32(uint32_t v)
{
    // Eight lower-case hex digits, most significant first, as the recorded bodies show each 32-bit
    // field: 7 gives "00000007".
    char buf[9];
    snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// A string field is its byte count followed by its bytes: "ab" gives "00000002" and then "6162".
std::string HStr(const std::string& s) { return H32(s.size()) + Hex(s); }

// Requests that are given pid 0 carry this process's own pid, so the expected value is computed at
// run time.
const std::string kPid = H32(static_cast<uint32_t>(getpid()));

} // namespace

TEST(AgentMessages, StatusRequestIsTheIdAlone)
{
    // The switches set the status and status code that the agent reports.
    AgentExchange x({"--status", "2", "0"});
    KxAgentStatusClient status;
    EXPECT_TRUE(x.Run(status));
    // The status request has no body, so the agent records only its id.
    EXPECT_EQ(x.Requests(), std::vector<std::string>{"id=2011 body="});
    EXPECT_EQ(status.GetAgentStatus(), 2);
    EXPECT_EQ(status.GetAgentStatusCode(), 0);
    EXPECT_EQ(status.GetResponseCode(), 1);
}

TEST(AgentMessages, StatusOverTcp)
{
    AgentExchange x({"--status", "-1", "7"}, true);
    KxAgentStatusClient status;
    EXPECT_TRUE(x.Run(status));
    // A negative status comes back as -1, so it is read as a signed value.
    EXPECT_EQ(status.GetAgentStatus(), -1);
    EXPECT_EQ(status.GetAgentStatusCode(), 7);
}

TEST(AgentMessages, ConfigurationRequestAndReply)
{
    AgentExchange x({"--config", "k=x", "--config", "k=y", "--config", "Path=/opt/a b"});
    KxConfigClient config(7, "kavex-scanner", 0, false);
    EXPECT_TRUE(x.Run(config));
    // The last constructor flag changes the first body field from 1 to 3, and a nonzero pid is
    // sent as given.
    KxConfigClient kind3(61, "kavex-warlin", 1234, true);
    EXPECT_TRUE(x.Run(kind3));
    const std::vector<std::string> expected{
        "id=2003 body=" + H32(1) + H32(7) + HStr("kavex-scanner") + H32(0),
        "id=2003 body=" + H32(3) + H32(61) + HStr("kavex-warlin") + H32(1234),
    };
    // Unlike the store, rights, subscribe and announce requests, a configuration request sends a
    // pid of 0 as 0.
    EXPECT_EQ(x.Requests(), expected) << "pid 0 stays 0 in a configuration request";
    const std::map<std::string, std::string> params{{"k", "y"}, {"Path", "/opt/a b"}};
    EXPECT_EQ(config.GetParams(), params) << "a key sent twice keeps the later value";
    EXPECT_EQ(config.GetValue("k"), "y");
    try {
        // A key the reply did not carry throws, and the key is named in the text.
        config.GetValue("nope");
        FAIL() << "no exception";
    } catch (const KxException& e) {
        EXPECT_STREQ(e.what(), "ConfigClient::GetValue(nope) error - unknown parameter");
    }
}

TEST(AgentMessages, EmptyConfigurationValue)
{
    AgentExchange x({"--config", "empty="});
    KxConfigClient config(7, "kavex-scanner", 0, false);
    EXPECT_TRUE(x.Run(config));
    try {
        // A key sent with no value is present in the reply, but reading it throws with a different
        // text from an unknown key.
        config.GetValue("empty");
        FAIL() << "no exception";
    } catch (const KxException& e) {
        EXPECT_STREQ(e.what(), "ConfigClient::GetValue(empty) error - value doesn't defined");
    }
}

TEST(AgentMessages, StoreWritesTheMapInKeyOrder)
{
    AgentExchange x({});
    // The map is given out of order, yet the body lists the entries sorted by key, after their
    // count; pid 0 is replaced by this process's pid.
    KxConfigStoreClient store(7, "kavex-scanner", 0, {{"b", "2"}, {"a", "1"}});
    EXPECT_TRUE(x.Run(store));
    // Without a map the body ends with a count of 0, and the nonzero pid 99 is sent as given.
    KxConfigStoreClient empty(61, "kavex-warlin", 99);
    EXPECT_TRUE(x.Run(empty));
    const std::vector<std::string> expected{
        "id=200e body=" + H32(7) + HStr("kavex-scanner") + kPid + H32(2) + HStr("a") + HStr("1") + HStr("b") +
            HStr("2"),
        "id=200e body=" + H32(61) + HStr("kavex-warlin") + H32(99) + H32(0),
    };
    EXPECT_EQ(x.Requests(), expected);
}

TEST(AgentMessages, RightsRequestAndReply)
{
    // 47 is scripted twice and its later value 0 wins, while 5 for 50 reads as granted. Ids that
    // were asked for but not scripted (51, 52 and 54) are missing from the reply map, so HaveRight
    // throws for them.
    AgentExchange x({"--rights", "47=1", "--rights", "48=0", "--rights", "47=0", "--rights", "50=5"});
    KxRightsClient rights(7, "kavex-scanner", {47, 48, 50, 51, 52, 54}, 0);
    EXPECT_TRUE(x.Run(rights));
    // After the name and pid come the number of ids, 6, and then the ids in the order given.
    EXPECT_EQ(x.Requests(), std::vector<std::string>{"id=200f body=" + H32(7) + HStr("kavex-scanner") + kPid + H32(6) +
                                                     H32(47) + H32(48) + H32(50) + H32(51) + H32(52) + H32(54)});
    const std::map<uint32_t, bool> granted{{47, false}, {48, false}, {50, true}};
    EXPECT_EQ(rights.GetRights(), granted);
    EXPECT_TRUE(rights.HaveRight(50));
    try {
        rights.HaveRight(51);
        FAIL() << "no exception";
    } catch (const KxException& e) {
        EXPECT_STREQ(e.what(), "RightsClient::HaveRight(51) - unknown right id");
    }
}

TEST(AgentMessages, RightsReplyWithNoEntries)
{
    // Unscripted, the stand-in grants every right asked for: asking for none
    // gives a reply with a count of 0.
    AgentExchange none({});
    // Pid 5 is sent as given, and the empty id list gives a count of 0 with nothing after it.
    KxRightsClient rights(61, "kavex-warlin", {}, 5);
    EXPECT_TRUE(none.Run(rights));
    EXPECT_TRUE(rights.GetRights().empty());
    EXPECT_EQ(none.Requests(),
              std::vector<std::string>{"id=200f body=" + H32(61) + HStr("kavex-warlin") + H32(5) + H32(0)});
}

TEST(AgentMessages, SubscribeAndAnnounce)
{
    AgentExchange x({});
    // Both bodies put the pid after the name, followed by their strings with length prefixes; pid
    // 0 becomes this process's pid.
    KxSubscribeClient subscribe(7, "kavex-scanner", "/tmp/kavex-agent.user.42", 0);
    EXPECT_TRUE(x.Run(subscribe));
    KxIAmClient iam(61, "kavex-warlin", "user", "kavex-pel --tray", 0);
    EXPECT_TRUE(x.Run(iam));
    const std::vector<std::string> expected{
        "id=2010 body=" + H32(7) + HStr("kavex-scanner") + kPid + HStr("/tmp/kavex-agent.user.42"),
        "id=2012 body=" + H32(61) + HStr("kavex-warlin") + kPid + HStr("user") + HStr("kavex-pel --tray"),
    };
    EXPECT_EQ(x.Requests(), expected);
    EXPECT_EQ(subscribe.GetResponseCode(), 1);
    EXPECT_EQ(iam.GetResponseCode(), 1);
}

TEST(AgentMessages, WrongResponseTypesAndCodes)
{
    // Each case scripts one wrong answer and expects a KxException with exactly the given text. A
    // KxSystemError means the exchange failed on the connection instead of on the reply's content,
    // and it fails the case.
    struct Case {
        std::vector<std::string> switches;
        std::function<kavex::ipc::KxClientProtocol*()> make;
        std::string text;
    } cases[] = {
        {{"--response-type", "5"},
         [] { return new KxRightsClient(7, "s", {1}, 0); },
         "RightsClient::invalid response type ->5"},
        {{"--response-type", "3"},
         [] { return new KxConfigStoreClient(7, "s", 0); },
         "ConfigStoreClient::invalid response type ->3"},
        {{"--response-type", "-1"},
         [] { return new KxIAmClient(7, "s", "u", "c", 0); },
         "IAmClient::invalid response type ->-1"},
        {{"--response-type", "0"},
         [] { return new KxConfigClient(7, "s", 0, false); },
         "ConfigClient::invalid response type ->0"},
        {{"--response-type", "1"},
         [] { return new KxSubscribeClient(7, "s", "a", 0); },
         "SubscribeClient::invalid response type ->1"},
        {{"--response-type", "9"},
         [] { return new KxAgentStatusClient; },
         "AgentStatusClient::invalid response type ->9"},
        {{"--response-code", "2"},
         [] { return new KxConfigStoreClient(7, "s", 0); },
         "ConfigStoreClient::ParseResponse - invalid response code"},
        {{"--response-code", "2"},
         [] { return new KxConfigClient(7, "s", 0, false); },
         "ConfigClient::ParseResponse - invalid response code"},
        {{"--response-code", "0"},
         [] { return new KxRightsClient(7, "s", {1}, 0); },
         "RightsClient::ParseResponse - invalid response code"},
        {{"--response-code", "2"},
         [] { return new KxSubscribeClient(7, "s", "a", 0); },
         "SubscribeClient::ParseResponse - invalid response code"},
        {{"--response-code", "2"},
         [] { return new KxAgentStatusClient; },
         "AgentStatusClient::ParseResponse - invalid response code"},
        {{"--response-code", "2"},
         [] { return new KxIAmClient(7, "s", "u", "c", 0); },
         "IAmClient::ParseResponse - invalid response code"},
        // Bytes the agent sends before any request are taken as the reply.
        {{"--unsolicited", "0000000400000001"},
         [] { return new KxAgentStatusClient; },
         "AgentStatusClient::invalid response type ->4"},
    };
    for (const Case& c : cases) {
        // A new agent and connection for each case keeps one case's unread bytes from reaching the
        // next.
        AgentExchange x(c.switches);
        // The factories return objects made with new, and the unique_ptr deletes each one at the
        // end of its case.
        std::unique_ptr<kavex::ipc::KxClientProtocol> message(c.make());
        try {
            x.Run(*message);
            ADD_FAILURE() << c.text << ": no exception";
        } catch (const KxSystemError& e) {
            ADD_FAILURE() << c.text << ": " << e.what();
        } catch (const KxException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(AgentMessages, RepliesThatEndEarly)
{
    struct Case {
        std::vector<std::string> switches;
        // In each case the agent either ends the reply after some bytes or closes without a reply.
        // The read must fail with a system error of code 2, EPIPE or ECONNRESET, and the
        // connection must then report itself not connected.
        std::function<kavex::ipc::KxClientProtocol*()> make;
    } cases[] = {
        {{"--cut-reply", "6"}, [] { return new KxAgentStatusClient; }},
        {{"--cut-reply", "12", "--status", "1", "1"}, [] { return new KxAgentStatusClient; }},
        {{"--cut-reply", "15", "--config", "key=value"}, [] { return new KxConfigClient(7, "s", 0, false); }},
        {{"--cut-reply", "16", "--rights", "1=1"}, [] { return new KxRightsClient(7, "s", {1}, 0); }},
        {{"--drop-after", "0"}, [] { return new KxIAmClient(7, "s", "u", "c", 0); }},
    };
    for (const Case& c : cases) {
        AgentExchange x(c.switches);
        std::unique_ptr<kavex::ipc::KxClientProtocol> message(c.make());
        try {
            x.Run(*message);
            ADD_FAILURE() << c.switches[0] << " " << c.switches[1] << ": no exception";
        } catch (const KxSystemError& e) {
            EXPECT_TRUE(e.ErrorCode() == 2 || e.ErrorCode() == EPIPE || e.ErrorCode() == ECONNRESET) << e.what();
        }
        EXPECT_FALSE(x.connection->IsConnected());
    }
}

TEST(AgentMessages, AbsurdAnnouncementsFailAndClose)
{
    struct Case {
        // --absurd makes the agent announce a count or a string size far above the limits named in
        // the texts. The client must fail with EMSGSIZE, and the connection's descriptor must be
        // -1 afterwards.
        const char* absurd;
        std::function<kavex::ipc::KxClientProtocol*()> make;
        const char* text;
    } cases[] = {
        {"count", [] { return new KxConfigClient(7, "s", 0, false); },
         "ConfigClient::ParseResponse: announced count 4294967295 exceeds the limit of 65536: [90] "},
        {"string", [] { return new KxConfigClient(7, "s", 0, false); },
         "DdpUnit::GetString: announced size 4294967280 exceeds the limit of 16777216: [90] "},
        {"count", [] { return new KxRightsClient(7, "s", {1}, 0); },
         "RightsClient::ParseResponse: announced count 4294967295 exceeds the limit of 65536: [90] "},
    };
    for (const Case& c : cases) {
        AgentExchange x({"--absurd", c.absurd});
        std::unique_ptr<kavex::ipc::KxClientProtocol> message(c.make());
        try {
            x.Run(*message);
            ADD_FAILURE() << c.text << ": no exception";
        } catch (const KxSystemError& e) {
            EXPECT_EQ(e.ErrorCode(), EMSGSIZE);
            // Only the start of the message is compared: rfind from position 0 gives 0 exactly
            // when the text begins with c.text.
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        }
        EXPECT_EQ(x.connection->GetFileHandle(), -1) << c.text;
    }
}

TEST(AgentMessages, SlowAgentRunsIntoTheDeadline)
{
    // The delay switch holds the reply back beyond the 2-second deadline used below.
    AgentExchange x({"--delay", "30"});
    KxAgentStatusClient status;
    // Long enough to be still ahead when the reply is awaited: a deadline
    // already passed there would leave the wait unbounded.
    EXPECT_THROW(
        kavex::ipc::ExecuteClientExchange(&status, x.connection, KxDeadline(KxTimeout(2, KxTimeout::Seconds)), 0),
        kavex::base::KxTimedOut);
    EXPECT_NE(x.connection->GetFileHandle(), -1) << "a time-out does not close the connection";
    // The request was still sent and recorded before the wait ran out.
    EXPECT_EQ(x.Requests(), std::vector<std::string>{"id=2011 body="});
}

TEST(AgentMessages, ConnectionCarriesSeveralExchanges)
{
    // The agent closes after two requests: the first two exchanges reuse one connection, the third
    // fails on it, and only two requests are recorded.
    AgentExchange x({"--drop-after", "2"});
    KxAgentStatusClient first;
    KxAgentStatusClient second;
    KxAgentStatusClient third;
    EXPECT_TRUE(x.Run(first));
    EXPECT_TRUE(x.Run(second));
    EXPECT_THROW(x.Run(third), KxSystemError) << "the agent dropped the connection after two requests";
    EXPECT_EQ(x.Requests().size(), 2u);
}

TEST(AgentMessages, AnnouncementOnTheWire)
{
    KxSocketPair p;
    // The reply is queued on the peer before the exchange starts, so it is already waiting when
    // the client reads. The peer end is read afterwards to see the request exactly as it was sent.
    p.PeerWrites(std::string("\x00\x00\x00\x02\x00\x00\x00\x01", 8));
    KxIAmClient iam(61, "kavex-warlin", "u", "cmd", 77);
    EXPECT_TRUE(
        kavex::ipc::ExecuteClientExchange(&iam, p.connection, KxDeadline(KxTimeout(30, KxTimeout::Seconds)), 0));
    // On the wire the request starts with its 32-bit id, followed by the body fields, and pid 77
    // is sent as given.
    EXPECT_EQ(Hex(p.PeerReadsAll()), "00002012" + H32(61) + HStr("kavex-warlin") + H32(77) + HStr("u") + HStr("cmd"));
}
