/*
 * Tests the three stat messages, in their client halves and their serving halves, down to the
 * exact bytes on the wire. Client tests run ExecuteClientExchange over a KxSocketPair whose peer
 * has already written a reply code, then compare every byte the peer received. Server tests write
 * hand-made request bytes into the peer and call BuildResponse with request and response units
 * bound to the same connection. Request bytes are written in hex with spaces and bars between
 * fields, which Unhex turns into raw bytes. Malformed, cut and oversized requests must throw
 * before the handler runs, and AgentExchange checks the client halves against a running agent.
 */
#include <gtest/gtest.h>

#include "ipc/kx_client_exchange.h"
#include "ipc/kx_ddp_unit.h"
#include "ipc/kx_stat_clients.h"
#include "ipc/kx_stat_response_parser.h"
#include "ipc/kx_stat_servers.h"
#include "kx_agent_exchange.h"
#include "kx_failing_unit.h"
#include "kx_socket_pair.h"
#include "utils/kx_exception.h"

using kavex::base::KxDeadline;
using kavex::base::KxException;
using kavex::base::KxSystemError;
using kavex::base::KxTimeout;
using kavex::ipc::KxDdpUnit;
using namespace kavex::relvo;

namespace {

// Built at each call, so each exchange gets a full 30 seconds however long earlier steps took.
KxDeadline Soon() { return KxDeadline(KxTimeout(30, KxTimeout::Seconds)); }

// A client message run over a socket pair whose peer has already answered.
bool RunClient(KxSocketPair& pair, kavex::ipc::KxClientProtocol& message)
{
    // The reply is already in the socket, so the exchange reads it without waiting on the peer.
    return kavex::ipc::ExecuteClientExchange(&message, pair.connection, Soon(), 0);
}

// A server half fed with hand-made request bytes; the reply is what the peer reads.
struct ServerOnPair : KxSocketPair {
    ServerOnPair()
    {
        // Both units read and write through the pair's connection: the request is read from what
        // the peer wrote, and the response goes back to the peer.
        for (KxDdpUnit* unit : {&request, &response}) {
            unit->SetTransport(connection);
            unit->SetDeadline(Soon());
        }
    }
    bool Serve(kavex::ipc::KxServerProtocol& message, const std::string& request_hex)
    {
        PeerWrites(Unhex(request_hex));
        // The response is finished with PostBuild only when BuildResponse returns true; a throw
        // skips it too, so the peer then reads nothing.
        const bool ok = message.BuildResponse(&request, &response);
        if (ok)
            response.PostBuild();
        return ok;
    }
    KxDdpUnit request;
    KxDdpUnit response;
};

// One infected object; kOneInfectedHex is its wire form, a count followed by the fields in
// constructor order, each string preceded by its length.
const std::vector<ObjectInfoEx> kOneInfected{ObjectInfoEx("/tmp/a", 0, "u", "T", 1, 8)};
const std::string kOneInfectedHex =
    "00000001 | 00000006 2f746d702f61 | 00000000 | 00000001 75 | 00000001 54 | 00000001 | 00000008";

} // namespace

TEST(StatMessages, ClientRequestBytes)
{
    const std::vector<StatInfo> counters{StatInfo(4, 3), StatInfo(9, 0)};
    const std::vector<ObjectInfoEx> none;
    const std::string empty_name;
    const std::vector<ObjectInfo> no_objects;
    const std::vector<UrlInfo> no_urls;
    const std::string name = "n";
    ObjectInfo object;
    object.name = "o";
    object.number = 7;
    UrlInfo url;
    url.name = "h";
    url.values = {"a", "bc"};
    const std::vector<ObjectInfo> objects{object};
    const std::vector<UrlInfo> urls{url};

    KxGlobalstatClient global(counters);
    KxVirstatExClient empty_ex(none);
    KxVirstatExClient one_ex(kOneInfected);
    KxVirstatClient empty_virstat(empty_name, no_objects, no_urls);
    KxVirstatClient full_virstat(name, objects, urls);
    struct Case {
        const char* what;
        kavex::ipc::KxClientProtocol* message;
        std::string bytes;
    } cases[] = {
        {"global counters", &global, "00002005 | 00000002 | 00000004 | 00000003 | 00000009 | 00000000"},
        {"no infected objects", &empty_ex, "00002013 | 00000000"},
        {"one infected object", &one_ex, "00002013 |" + kOneInfectedHex},
        {"blocked objects, all empty", &empty_virstat, "00002004 | 00000004 | 00000000 | 00000000 | 00000000"},
        {"blocked objects and urls", &full_virstat,
         "00002004 | 00000004 | 00000001 6e | 00000001 | 00000001 6f 00000007 |"
         " 00000001 | 00000001 68 | 00000002 | 00000001 61 | 00000002 6263"},
    };
    // Each case gets its own pair with a success code already waiting, so the exchange completes
    // and the peer holds only the request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxSocketPair pair;
        pair.PeerWrites(Unhex("00000001"));
        EXPECT_TRUE(RunClient(pair, *c.message));
        // Both sides are compared as hex so a mismatch is readable; Unhex then Hex turns the
        // spaced expected text into the same plain form.
        EXPECT_EQ(Hex(pair.PeerReadsAll()), Hex(Unhex(c.bytes)));
    }
}

TEST(StatMessages, GlobalStatResultFollowsTheReplyCode)
{
    const std::vector<StatInfo> counters{StatInfo(4, 3)};
    const struct {
        const char* reply;
        bool result;
    } cases[] = {{"00000001", true}, {"00000000", false}, {"00000007", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        KxSocketPair pair;
        pair.PeerWrites(Unhex(c.reply));
        KxGlobalstatClient global(counters);
        // The result is false until an exchange has run.
        EXPECT_FALSE(global.GetResult());
        // The exchange succeeds whatever the code; only GetResult reflects it.
        EXPECT_TRUE(RunClient(pair, global));
        EXPECT_EQ(global.GetResult(), c.result);
    }
}

TEST(StatMessages, ObjectReportsFailOnCodeZero)
{
    const std::string name;
    const std::vector<ObjectInfo> objects;
    const std::vector<UrlInfo> urls;
    for (const char* reply : {"00000000", "00000002"}) {
        SCOPED_TRACE(reply);
        // For the two object reports the code becomes the exchange's own result: zero fails and
        // two succeeds.
        const bool expected = std::string(reply) != "00000000";
        // Separate pairs, since each exchange consumes the reply it reads.
        KxSocketPair a, b;
        a.PeerWrites(Unhex(reply));
        b.PeerWrites(Unhex(reply));
        KxVirstatExClient ex(kOneInfected);
        KxVirstatClient virstat(name, objects, urls);
        EXPECT_EQ(RunClient(a, ex), expected);
        EXPECT_EQ(RunClient(b, virstat), expected);
    }
}

TEST(StatMessages, ShortReplyLeavesGlobalResultFalse)
{
    const std::vector<StatInfo> counters{StatInfo(1, 1)};
    KxSocketPair pair;
    // Two bytes of a four-byte code and then end of stream: whether the exchange throws or returns
    // false, GetResult must stay false.
    pair.PeerWrites(Unhex("0000"));
    pair.ClosePeer();
    KxGlobalstatClient global(counters);
    bool ok = true;
    try {
        ok = RunClient(pair, global);
    } catch (const std::exception&) {
        ok = false;
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(global.GetResult());
}

TEST(StatMessages, VirstatServerVersions)
{
    // A version 4 request carries a url list after the objects; a version 3 request ends after the
    // objects, so the handler gets no urls.
    struct {
        const char* what;
        std::string request;
        size_t urls;
    } cases[] = {
        {"version 4",
         "00000004 | 00000001 6e | 00000001 | 00000001 6f 00000007 | 00000001 | 00000001 68 | 00000001 | 00000001 61",
         1},
        {"version 3 has no url list", "00000003 | 00000001 6e | 00000001 | 00000001 6f 00000007", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerOnPair pair;
        int calls = 0;
        // The handler receives a tuple of the connection's descriptor, the name, the objects and
        // the urls.
        KxVirstatServer server([&](KxVirstatServer::Args args) {
            ++calls;
            EXPECT_EQ(std::get<0>(args), pair.connection->GetFileHandle());
            EXPECT_EQ(std::get<1>(args), "n");
            ASSERT_EQ(std::get<2>(args).size(), 1u);
            EXPECT_EQ(std::get<2>(args)[0].name, "o");
            EXPECT_EQ(std::get<2>(args)[0].number, 7u);
            ASSERT_EQ(std::get<3>(args).size(), c.urls);
            if (c.urls) {
                EXPECT_EQ(std::get<3>(args)[0].name, "h");
                EXPECT_EQ(std::get<3>(args)[0].values, std::vector<std::string>{"a"});
            }
        });
        EXPECT_TRUE(pair.Serve(server, c.request));
        EXPECT_EQ(calls, 1);
        // The reply is the single code 1.
        EXPECT_EQ(Hex(pair.PeerReadsAll()), "00000001");
    }
}

TEST(StatMessages, VirstatServerRefusesOtherVersions)
{
    ServerOnPair pair;
    bool called = false;
    KxVirstatServer server([&](KxVirstatServer::Args) { called = true; });
    try {
        // Version 5 is refused by an exception before the handler runs, and nothing is written
        // back.
        pair.Serve(server, "00000005 | 00000000 | 00000000 | 00000000");
        FAIL() << "version 5 was served";
    } catch (const KxException& e) {
        EXPECT_STREQ(e.what(), "StatServer: got unsupported version(5) of stat-proto, supported version -> 4");
    }
    EXPECT_FALSE(called);
    EXPECT_EQ(pair.PeerReadsAll(), "");
}

TEST(StatMessages, InfectedObjectsAndCountersServed)
{
    {
        ServerOnPair pair;
        std::vector<ObjectInfoEx> got;
        // The object list is the second element of the handler's tuple.
        KxVirstatExServer server([&](KxVirstatExServer::Args args) { got = std::get<1>(args); });
        EXPECT_TRUE(pair.Serve(server, kOneInfectedHex));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].object_name, "/tmp/a");
        EXPECT_EQ(got[0].user_name, "u");
        EXPECT_EQ(got[0].infection_name, "T");
        EXPECT_EQ(got[0].infection_type, 1u);
        EXPECT_EQ(got[0].treatment, 8u);
        EXPECT_EQ(Hex(pair.PeerReadsAll()), "00000001");
    }
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        ServerOnPair pair;
        std::vector<StatInfo> got;
        // The handler's return value picks the reply code: 1 when it accepts the counters, 0 when
        // it refuses them.
        KxGlobalstatServer server([&](KxGlobalstatServer::Args args) {
            got = std::get<1>(args);
            return accept;
        });
        EXPECT_TRUE(pair.Serve(server, "00000002 | 00000004 | 00000003 | 00000009 | 00000000"));
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].type, 9u);
        EXPECT_EQ(got[0].count, 3u);
        EXPECT_EQ(Hex(pair.PeerReadsAll()), accept ? "00000001" : "00000000");
    }
}

TEST(StatMessages, MalformedRequestsFailClearly)
{
    // A huge count is refused before anything is allocated, and the stream is given up.
    {
        ServerOnPair pair;
        KxGlobalstatServer server([](KxGlobalstatServer::Args) { return true; });
        // A count of ffffffff is refused before anything is allocated, with a KxSystemError that
        // also clears the connected flag.
        EXPECT_THROW(pair.Serve(server, "ffffffff"), KxSystemError);
        EXPECT_FALSE(pair.connection->IsConnected());
    }
    // A huge string inside a record is refused as well.
    {
        ServerOnPair pair;
        KxVirstatExServer server([](KxVirstatExServer::Args) {});
        // A string length of 7fffffff in the first record is refused the same way.
        EXPECT_THROW(pair.Serve(server, "00000001 | 7fffffff"), KxSystemError);
    }
    // A request cut short fails the read; the handler never runs.
    for (const char* cut : {"00000002 | 00000004", "00000001 | 00000006 2f74", "00000004 | 00000001"}) {
        SCOPED_TRACE(cut);
        ServerOnPair pair;
        bool called = false;
        KxGlobalstatServer global([&](KxGlobalstatServer::Args) { return called = true; });
        KxVirstatExServer ex([&](KxVirstatExServer::Args) { called = true; });
        KxVirstatServer virstat([&](KxVirstatServer::Args) { called = true; });
        // The three halves read the same closed stream in turn; the first consumes what there is,
        // each must still throw, and none may call its handler.
        pair.PeerWrites(Unhex(cut));
        pair.ClosePeer();
        EXPECT_ANY_THROW(global.BuildResponse(&pair.request, &pair.response));
        EXPECT_ANY_THROW(ex.BuildResponse(&pair.request, &pair.response));
        EXPECT_ANY_THROW(virstat.BuildResponse(&pair.request, &pair.response));
        EXPECT_FALSE(called);
    }
}

TEST(StatMessages, ParserAppendsToTheList)
{
    ServerOnPair pair;
    // One counter record: a count of 1, then type 7 and count 8.
    pair.PeerWrites(Unhex("00000001 | 00000007 | 00000008"));
    std::vector<StatInfo> counters{StatInfo(1, 1), StatInfo(2, 2)};
    // Get adds the parsed counters after the two already in the vector instead of replacing them.
    ResponseParser(&pair.request).Get(counters);
    ASSERT_EQ(counters.size(), 3u);
    EXPECT_EQ(counters[2].type, 7u);
    EXPECT_EQ(counters[2].count, 8u);
}

TEST(StatMessages, CountNullCountsNonZeroCounters)
{
    unsigned counter = 0;
    for (const StatInfo& pair : {StatInfo(4, 3), StatInfo(9, 0), StatInfo(0, 5)})
        CountNull(pair, counter);
    // Pairs with a zero count are skipped: (4,3) and (0,5) are counted and (9,0) is not, so the
    // counter ends at 2.
    EXPECT_EQ(counter, 2u);
}

TEST(StatMessages, StandInAgentReceivesTheReports)
{
    const std::vector<StatInfo> counters{StatInfo(4, 3), StatInfo(9, 0)};
    const std::string name = "n";
    ObjectInfo object;
    object.name = "o";
    object.number = 7;
    UrlInfo url;
    url.name = "h";
    url.values = {"a"};
    const std::vector<ObjectInfo> objects{object};
    const std::vector<UrlInfo> urls{url};

    // An exchange with an agent started without extra options; Requests lists each message it
    // received as its id and its body in hex.
    AgentExchange x({});
    KxGlobalstatClient global(counters);
    KxVirstatExClient infected(kOneInfected);
    KxVirstatClient blocked(name, objects, urls);
    // All three travel one after the other on the same connection.
    EXPECT_TRUE(x.Run(global));
    EXPECT_TRUE(global.GetResult());
    EXPECT_TRUE(x.Run(infected));
    EXPECT_TRUE(x.Run(blocked));
    // Removes the spaces and bars from the spaced hex form so it compares with what Requests
    // reports.
    auto compact = [](std::string hex) { return Hex(Unhex(hex)); };
    EXPECT_EQ(x.Requests(),
              (std::vector<std::string>{
                  "id=2005 body=" + compact("00000002 00000004 00000003 00000009 00000000"),
                  "id=2013 body=" + compact(kOneInfectedHex),
                  "id=2004 body=" + compact("00000004 00000001 6e 00000001 00000001 6f 00000007 00000001 00000001 68 "
                                            "00000001 00000001 61"),
              }));
}

TEST(StatMessages, StandInAgentRefusingTheCounters)
{
    const std::vector<StatInfo> counters{StatInfo(1, 2)};
    // With the agent answering code 0, the counters exchange still succeeds with a false result,
    // while the infected-object report fails outright.
    AgentExchange x({"--stat-code", "0"});
    KxGlobalstatClient global(counters);
    EXPECT_TRUE(x.Run(global));
    EXPECT_FALSE(global.GetResult());
    AgentExchange y({"--stat-code", "0"}, true);
    KxVirstatExClient infected(kOneInfected);
    EXPECT_FALSE(y.Run(infected));
    // The request reached the agent whole before it was refused.
    EXPECT_EQ(y.Requests(), std::vector<std::string>{"id=2013 body=" + Hex(Unhex(kOneInfectedHex))});
}

TEST(StatMessages, MalformedRequestTable)
{
    // Every count and length the serving halves read is bounded before
    // anything is allocated for it, and a request cut anywhere fails before
    // the handler runs.
    bool called = false;
    KxVirstatServer virstat([&](KxVirstatServer::Args) { called = true; });
    KxVirstatExServer ex([&](KxVirstatExServer::Args) { called = true; });
    KxGlobalstatServer global([&](KxGlobalstatServer::Args) { return called = true; });
    struct Case {
        const char* what;
        kavex::ipc::KxServerProtocol* half;
        const char* request;
        const char* thrown; // "" for any read failure
    } cases[] = {
        {"negative version", &virstat, "ffffffff",
         "StatServer: got unsupported version(-1) of stat-proto, supported version -> 4"},
        {"negative name length", &virstat, "00000004 | ffffffff", ""},
        {"oversized object count", &virstat, "00000004 | 00000000 | 00010001", ""},
        {"negative object name length", &virstat, "00000004 | 00000000 | 00000001 | 80000000", ""},
        {"oversized url count", &virstat, "00000004 | 00000000 | 00000000 | 00010001", ""},
        {"oversized count of one url's values", &virstat,
         "00000004 | 00000000 | 00000000 | 00000001 | 00000001 68 | ffffffff", ""},
        {"version 3 stops before the url list", &virstat, "00000003 | 00000000 | 00000001 | 00000001 6f", ""},
        {"oversized infected count", &ex, "00010001", ""},
        {"negative user name length", &ex, "00000001 | 00000001 61 | 00000000 | ffffffff", ""},
        {"oversized counter count", &global, "00010001", ""},
        {"counter cut after its type", &global, "00000001 | 00000004", ""},
    };
    // Each case starts with a fresh pair and a cleared flag, and the peer is closed after the
    // bytes so a missing field ends in end of stream instead of waiting for the deadline.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerOnPair pair;
        called = false;
        pair.PeerWrites(Unhex(c.request));
        pair.ClosePeer();
        try {
            c.half->BuildResponse(&pair.request, &pair.response);
            ADD_FAILURE() << "served";
        } catch (const KxException& e) {
            // Only the version case has a text to check; the other cases accept any KxException.
            if (*c.thrown) {
                EXPECT_STREQ(e.what(), c.thrown);
            }
        }
        EXPECT_FALSE(called);
    }
    // Cut at every byte of a whole request.
    struct Whole {
        kavex::ipc::KxServerProtocol* half;
        const char* request;
    } wholes[] = {
        {&virstat,
         "00000004 | 00000001 6e | 00000001 | 00000001 6f 00000007 | 00000001 | 00000001 68 | 00000001 | 00000001 61"},
        {&ex, kOneInfectedHex.c_str()},
        {&global, "00000002 | 00000004 | 00000003 | 00000009 | 00000000"},
    };
    for (const Whole& w : wholes) {
        const std::string whole = Unhex(w.request);
        // Each prefix, from empty to one byte short of the whole request, must throw.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(Hex(whole.substr(0, cut)));
            ServerOnPair pair;
            called = false;
            pair.PeerWrites(whole.substr(0, cut));
            pair.ClosePeer();
            EXPECT_THROW(w.half->BuildResponse(&pair.request, &pair.response), KxException);
            EXPECT_FALSE(called);
        }
    }
}

TEST(StatMessages, ReplyThatCannotBeWrittenIsAFalseResult)
{
    // The serving halves answer what the write of their one reply field
    // answered; the session then closes the connection.
    KxVirstatServer virstat([](KxVirstatServer::Args) {});
    KxVirstatExServer ex([](KxVirstatExServer::Args) {});
    KxGlobalstatServer global([](KxGlobalstatServer::Args) { return true; });
    struct {
        kavex::ipc::KxServerProtocol* half;
        const char* request;
    } cases[] = {{&virstat, "00000003 | 00000000 | 00000000"}, {&ex, "00000000"}, {&global, "00000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.half->GetID());
        KxSocketPair pair;
        KxDdpUnit request;
        // A response unit whose writes fail, so BuildResponse has to return false instead of
        // throwing.
        KxFailingUnit response(0);
        request.SetTransport(pair.connection);
        request.SetDeadline(Soon());
        response.SetTransport(pair.connection);
        response.SetDeadline(Soon());
        pair.PeerWrites(Unhex(c.request));
        EXPECT_FALSE(c.half->BuildResponse(&request, &response));
    }
}
