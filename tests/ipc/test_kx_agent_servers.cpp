/*
 * Tests the agent-side server halves against the library's client messages and against raw request
 * bytes. ServedPair turns one end of a socket pair into a library connection, so a client exchange
 * and a half's BuildResponse can run on two threads. The other tests write bytes straight into the
 * peer and call BuildResponse on the calling thread. Each served request uses two KxDdpUnit
 * objects on the same transport, one read and one written, and a reply reaches the peer only after
 * PostBuild. WatchedHalves records whether a handler ran, so the malformed and truncated cases can
 * show that parsing fails before any handler is called.
 */
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "ipc/kx_agent_servers.h"
#include "ipc/kx_agent_status_client.h"
#include "ipc/kx_client_exchange.h"
#include "ipc/kx_config_client.h"
#include "ipc/kx_config_store_client.h"
#include "ipc/kx_ddp_unit.h"
#include "ipc/kx_iam_client.h"
#include "ipc/kx_rights_client.h"
#include "ipc/kx_subscribe_client.h"
#include "ipc/kx_unix_socket.h"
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

// Every unit gets this 30-second deadline, so a read or write that never completes fails the test
// instead of hanging it.
KxDeadline Soon() { return KxDeadline(KxTimeout(30, KxTimeout::Seconds)); }

// Both ends of a socket pair as library connections: the library's client
// messages on one, a server half on the other.
struct ServedPair : KxSocketPair {
    ServedPair()
    {
        // The factory builds an unconnected local socket, and the peer descriptor is handed to it
        // in place of an address.
        server = kavex::ipc::KxIpcFactorySingleton::instance()->CreateIPC("", "local:");
        auto* socket = dynamic_cast<kavex::ipc::KxSocket*>(server.get());
        socket->SetFileHandle(peer);
        socket->SetNonblock();
        socket->SetConnected(true);
        // Cleared so the socket pair does not close the descriptor a second time.
        peer = -1; // now owned by the server connection
    }

    // Serves one request with the half on a second thread while the client
    // runs its exchange; the server's exception, if any, is rethrown.
    bool Exchange(kavex::ipc::KxClientProtocol& client, kavex::ipc::KxServerProtocol& half)
    {
        // Both exceptions are caught and kept until after the join, because leaving this function
        // while the std::thread is still joinable would terminate the process.
        std::exception_ptr failure;
        uint32_t id = 0;
        std::thread serving([&] {
            try {
                KxDdpUnit request, response;
                for (KxDdpUnit* unit : {&request, &response}) {
                    unit->SetTransport(server);
                    unit->SetDeadline(Soon());
                }
                // The first word of each request is read here as the id, and the check after the
                // join compares it with the half's own id.
                id = request.GetInt32();
                // PostBuild, which sends the built reply, runs only when BuildResponse returns
                // true.
                if (half.BuildResponse(&request, &response))
                    response.PostBuild();
            } catch (...) {
                failure = std::current_exception();
                // Closing the server side lets the client's exchange fail at once instead of
                // waiting out its deadline.
                server->Close();
            }
        });
        bool ok = false;
        std::exception_ptr client_failure;
        try {
            ok = kavex::ipc::ExecuteClientExchange(&client, connection, Soon(), 0);
        } catch (...) {
            client_failure = std::current_exception();
        }
        serving.join();
        // Checked only after the join, once the server thread has stopped writing id.
        EXPECT_EQ(id, static_cast<uint32_t>(half.GetID()));
        // The server's failure is rethrown first, so a fault in the half is reported even when the
        // client failed too.
        if (failure)
            std::rethrow_exception(failure);
        if (client_failure)
            std::rethrow_exception(client_failure);
        return ok;
    }

    boost::shared_ptr<kavex::ipc::KxIPC> server;
};

} // namespace

TEST(AgentServers, ConfigurationServedToTheLibraryClient)
{
    // Runs the configuration exchange for both values of the client's last constructor argument
    // and checks that each value reaches the handler's fifth argument unchanged.
    for (bool kind3 : {false, true}) {
        SCOPED_TRACE(kind3);
        ServedPair pair;
        KxConfigServer::Args got;
        KxConfigServer half([&](KxConfigServer::Args args) {
            got = args;
            return std::make_pair(true, std::map<std::string, std::string>{{"b", "2"}, {"a", ""}});
        });
        KxConfigClient client(7, "app", 42, kind3);
        EXPECT_TRUE(pair.Exchange(client, half));
        // Element 0 of the handler's arguments is the server connection's descriptor, not a value
        // sent by the client.
        EXPECT_EQ(std::get<0>(got), pair.server->GetFileHandle());
        EXPECT_EQ(std::get<1>(got), 7u);
        EXPECT_EQ(std::get<2>(got), "app");
        EXPECT_EQ(std::get<3>(got), 42u);
        EXPECT_EQ(std::get<4>(got), kind3);
        // std::map sorts its keys, so the order given by the handler does not matter here, and the
        // empty value for "a" is shown to survive the round trip.
        EXPECT_EQ(client.GetParams(), (std::map<std::string, std::string>{{"a", ""}, {"b", "2"}}));
    }
}

TEST(AgentServers, StoreRightsSubscribeIAmAndStatus)
{
    {
        // Each block uses a fresh pair, so no bytes from one exchange can reach the next.
        ServedPair pair;
        KxConfigStoreServer::Args got;
        KxConfigStoreServer half([&](KxConfigStoreServer::Args args) {
            got = args;
            return true;
        });
        KxConfigStoreClient client(3, "app", 9, {{"k", "v"}, {"x", "y"}});
        EXPECT_TRUE(pair.Exchange(client, half));
        // The stored map reaches the handler as its sixth argument.
        EXPECT_EQ(std::get<5>(got), (std::map<std::string, std::string>{{"k", "v"}, {"x", "y"}}));
    }
    {
        ServedPair pair;
        std::vector<uint32_t> asked;
        KxRightsServer half([&](KxRightsServer::Args args) {
            asked = std::get<5>(args);
            return std::make_pair(true, std::map<uint32_t, bool>{{47, true}, {3, false}});
        });
        KxRightsClient client(3, "app", {47, 3}, 9);
        EXPECT_TRUE(pair.Exchange(client, half));
        EXPECT_EQ(asked, (std::vector<uint32_t>{47, 3}));
        // The handler's answers come back to the client keyed by the asked ids, and the false
        // answer for 3 is kept.
        EXPECT_EQ(client.GetRights(), (std::map<uint32_t, bool>{{3, false}, {47, true}}));
    }
    {
        ServedPair pair;
        std::string event_address;
        KxSubscribeServer half([&](KxSubscribeServer::Args args) {
            event_address = std::get<5>(args);
            return true;
        });
        KxSubscribeClient client(3, "app", "local:/tmp/events", 9);
        EXPECT_TRUE(pair.Exchange(client, half));
        EXPECT_EQ(event_address, "local:/tmp/events");
    }
    {
        ServedPair pair;
        KxIAmServer::Args got;
        KxIAmServer half([&](KxIAmServer::Args args) {
            got = args;
            return true;
        });
        KxIAmClient client(3, "app", "alice", "prog --x", 9);
        EXPECT_TRUE(pair.Exchange(client, half));
        EXPECT_EQ(std::get<4>(got), "alice");
        EXPECT_EQ(std::get<5>(got), "prog --x");
        // The client's last constructor argument arrives as the handler's fourth argument.
        EXPECT_EQ(std::get<3>(got), 9u);
    }
    {
        ServedPair pair;
        // The status client takes no fields, and the handler's pair becomes the client's status
        // and status code.
        KxAgentStatusServer half([](KxAgentStatusServer::Args) { return std::make_pair(2u, 5u); });
        KxAgentStatusClient client;
        EXPECT_TRUE(pair.Exchange(client, half));
        EXPECT_EQ(client.GetAgentStatus(), 2);
        EXPECT_EQ(client.GetAgentStatusCode(), 5);
    }
}

TEST(AgentServers, FailingHandlerRepliesCodeTwo)
{
    // Code 2 is a failure to the library client.
    ServedPair pair;
    // The handler fails but still returns a non-empty map, and the client must throw anyway.
    KxRightsServer half([](KxRightsServer::Args) {
        return std::make_pair(false, std::map<uint32_t, bool>{{47, true}});
    });
    // The half is served by hand here, because the client's exception is expected straight from
    // ExecuteClientExchange.
    std::thread serving([&] {
        KxDdpUnit request, response;
        for (KxDdpUnit* unit : {&request, &response}) {
            unit->SetTransport(pair.server);
            unit->SetDeadline(Soon());
        }
        request.GetInt32();
        if (half.BuildResponse(&request, &response))
            response.PostBuild();
    });
    KxRightsClient client(3, "app", {47}, 9);
    EXPECT_THROW(kavex::ipc::ExecuteClientExchange(&client, pair.connection, Soon(), 0), KxException);
    // Joined before the pair goes out of scope, since the thread uses pair.server by reference.
    serving.join();
}

TEST(AgentServers, ConfigKindOtherThanOneOrThreeIsRefused)
{
    // Uses a bare socket pair: the half reads the peer's bytes directly, and no client takes part.
    KxSocketPair pair;
    KxDdpUnit request, response;
    for (KxDdpUnit* unit : {&request, &response}) {
        unit->SetTransport(pair.connection);
        unit->SetDeadline(Soon());
    }
    bool called = false;
    KxConfigServer half([&](KxConfigServer::Args) {
        called = true;
        return std::make_pair(true, std::map<std::string, std::string>());
    });
    // Only the kind is written. The message shows the half reads it and refuses kind 2 before
    // anything else is read, so the handler never runs.
    pair.PeerWrites(Bytes({0, 0, 0, 2}));
    try {
        half.BuildResponse(&request, &response);
        FAIL() << "kind 2 was served";
    } catch (const KxException& e) {
        EXPECT_STREQ(e.what(), "ConfigServer::invalid request type ->2");
    }
    EXPECT_FALSE(called);
}

TEST(AgentServers, HostileCountsAreRefused)
{
    // which picks the half, 0 the store and 1 the rights. Each must throw KxSystemError on the
    // announced count and leave the connection closed.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        KxSocketPair pair;
        KxDdpUnit request, response;
        for (KxDdpUnit* unit : {&request, &response}) {
            unit->SetTransport(pair.connection);
            unit->SetDeadline(Soon());
        }
        // application 1, name "", pid 1, count 0xffffffff
        pair.PeerWrites(Bytes({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 255, 255, 255, 255}));
        KxConfigStoreServer store([](KxConfigStoreServer::Args) { return true; });
        KxRightsServer rights([](KxRightsServer::Args) { return std::make_pair(true, std::map<uint32_t, bool>()); });
        // The static_cast gives both branches of the conditional the same pointer type.
        kavex::ipc::KxServerProtocol* half = which ? static_cast<kavex::ipc::KxServerProtocol*>(&rights) : &store;
        EXPECT_THROW(half->BuildResponse(&request, &response), KxSystemError);
        EXPECT_FALSE(pair.connection->IsConnected());
    }
}

TEST(AgentServers, ReplyBytes)
{
    KxRightsServer rights([](KxRightsServer::Args) {
        return std::make_pair(false, std::map<uint32_t, bool>{{47, true}});
    });
    // This handler always returns false, so the case checks the reply of a failing store.
    KxConfigStoreServer store([](KxConfigStoreServer::Args args) { return std::get<5>(args).empty() && false; });
    KxAgentStatusServer status([](KxAgentStatusServer::Args) { return std::make_pair(2u, 5u); });
    // The same application 1, empty name and pid 1 as in HostileCountsAreRefused.
    const std::string app = Bytes({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1});
    struct {
        const char* what;
        kavex::ipc::KxServerProtocol* half;
        std::string request;
        std::string reply;
    } cases[] = {
        {"failing rights keep their map", &rights, app + Bytes({0, 0, 0, 1, 0, 0, 0, 47}),
         Bytes({0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 47, 0, 0, 0, 1})},
        {"failing store", &store, app + Bytes({0, 0, 0, 0}), Bytes({0, 0, 0, 2, 0, 0, 0, 2})},
        {"status", &status, "", Bytes({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5})},
    };
    // Each case gets a fresh pair. The request is written first so BuildResponse finds it
    // buffered, and replies are compared as hex so a mismatch shows the differing bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KxSocketPair pair;
        KxDdpUnit request, response;
        for (KxDdpUnit* unit : {&request, &response}) {
            unit->SetTransport(pair.connection);
            unit->SetDeadline(Soon());
        }
        pair.PeerWrites(c.request);
        // ASSERT stops the case when no reply is built, because PostBuild must then not run.
        ASSERT_TRUE(c.half->BuildResponse(&request, &response));
        response.PostBuild();
        EXPECT_EQ(Hex(pair.PeerReadsAll()), Hex(c.reply));
    }
}

namespace {

// What serving a request did: the half's exception ("system error" for a
// failure of the connection, "" when it replied), whether its handler ran and
// whether the connection is still up.
struct Served {
    std::string thrown;
    bool handled = false;
    bool connected = true;
};

// The agent halves that read a request, each handler only noting that it ran.
struct WatchedHalves {
    bool handled = false;
    // Each handler sets the shared flag and reports success; the values it returns play no part in
    // the checks.
    KxConfigServer config{[this](KxConfigServer::Args) {
        handled = true;
        return std::make_pair(true, std::map<std::string, std::string>());
    }};
    // Sets the flag and returns true in one expression.
    KxConfigStoreServer store{[this](KxConfigStoreServer::Args) { return handled = true; }};
    KxRightsServer rights{[this](KxRightsServer::Args) {
        handled = true;
        return std::make_pair(true, std::map<uint32_t, bool>());
    }};
    KxSubscribeServer subscribe{[this](KxSubscribeServer::Args) { return handled = true; }};
    KxIAmServer iam{[this](KxIAmServer::Args) { return handled = true; }};

    // Serves the bytes to the half as a whole request whose sender then hangs up.
    Served Serve(const std::string& bytes, kavex::ipc::KxServerProtocol& half)
    {
        // A fresh pair for each call, so bytes left unread by a failed parse cannot carry over to
        // the next case.
        KxSocketPair pair;
        KxDdpUnit request, response;
        for (KxDdpUnit* unit : {&request, &response}) {
            unit->SetTransport(pair.connection);
            unit->SetDeadline(Soon());
        }
        pair.PeerWrites(bytes);
        // Hanging up after the bytes makes any read past them end at once with end of stream
        // instead of waiting out the 30-second deadline.
        pair.ClosePeer();
        // Reset before parsing, so the result reflects only this request.
        handled = false;
        Served out;
        try {
            half.BuildResponse(&request, &response);
        } catch (const KxSystemError&) {
            out.thrown = "system error";
        } catch (const std::exception& e) {
            out.thrown = e.what();
        }
        out.handled = handled;
        // Read after BuildResponse, showing whether the half closed the connection.
        out.connected = pair.connection->IsConnected();
        return out;
    }
};

// application 7, name "ab", pid 9
const std::string kApp = Bytes({0, 0, 0, 7, 0, 0, 0, 2, 'a', 'b', 0, 0, 0, 9});

} // namespace

TEST(AgentServers, MalformedRequestsFailClearly)
{
    // Each case feeds one bad request to its half and expects the listed failure with no handler
    // call.
    WatchedHalves h;
    const std::string negative_length = Bytes({0, 0, 0, 7, 255, 255, 255, 255});
    const std::string over_count = Bytes({0, 1, 0, 1}); // one beyond the list bound
    const std::string system_error = "system error";
    struct Case {
        const char* what;
        kavex::ipc::KxServerProtocol* half;
        std::string bytes;
        std::string thrown;
        // An announcement beyond the bounds gives up the connection: what
        // follows it cannot be told apart from the next request.
        bool gives_up;
    } cases[] = {
        {"configuration: negative name length", &h.config, Bytes({0, 0, 0, 1}) + negative_length, system_error, true},
        {"store: negative name length", &h.store, negative_length, system_error, true},
        {"store: oversized count", &h.store, kApp + over_count, system_error, true},
        {"store: negative key length", &h.store, kApp + Bytes({0, 0, 0, 1, 255, 255, 255, 255}), system_error, true},
        {"store: count at the bound, one entry sent", &h.store, kApp + Bytes({0, 1, 0, 0, 0, 0, 0, 1, 'k', 0, 0, 0, 0}),
         system_error, false},
        {"rights: negative name length", &h.rights, negative_length, system_error, true},
        {"rights: oversized count", &h.rights, kApp + over_count, system_error, true},
        {"rights: count of all ones", &h.rights, kApp + Bytes({255, 255, 255, 255}), system_error, true},
        {"subscribe: negative address length", &h.subscribe, kApp + Bytes({255, 255, 255, 255}), system_error, true},
        {"announcement: negative user length", &h.iam, kApp + Bytes({255, 255, 255, 255}), system_error, true},
        {"announcement: negative command line length", &h.iam, kApp + Bytes({0, 0, 0, 0, 128, 0, 0, 0}), system_error,
         true},
        {"configuration: kind -1", &h.config, Bytes({255, 255, 255, 255}) + kApp,
         "ConfigServer::invalid request type ->-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Served served = h.Serve(c.bytes, *c.half);
        EXPECT_EQ(served.thrown, c.thrown);
        EXPECT_FALSE(served.handled);
        // The two cases with gives_up false do not check the connection: the count at the bound
        // fails only at end of stream after its single entry, and kind -1 is refused by its
        // message.
        if (c.gives_up) {
            EXPECT_FALSE(served.connected);
        }
    }
}

TEST(AgentServers, RequestsCutAnywhereFailWithoutCallingTheHandler)
{
    // Each whole request is cut at every length from empty up to one byte short. Every prefix must
    // fail with some exception and no handler call, while the whole request must be served without
    // one.
    WatchedHalves h;
    const std::string s = Bytes({0, 0, 0, 1, 'x'});
    struct Case {
        const char* what;
        kavex::ipc::KxServerProtocol* half;
        std::string whole;
    } cases[] = {
        {"configuration", &h.config, Bytes({0, 0, 0, 1}) + kApp},
        {"store", &h.store, kApp + Bytes({0, 0, 0, 2}) + s + s + s + s},
        {"rights", &h.rights, kApp + Bytes({0, 0, 0, 2, 0, 0, 0, 47, 0, 0, 0, 3})},
        {"subscribe", &h.subscribe, kApp + s},
        {"announcement", &h.iam, kApp + s + s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // cut 0 serves an empty request.
        for (size_t cut = 0; cut < c.whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            const Served served = h.Serve(c.whole.substr(0, cut), *c.half);
            EXPECT_NE(served.thrown, "");
            EXPECT_FALSE(served.handled);
        }
        const Served whole = h.Serve(c.whole, *c.half);
        // The whole request is served cleanly, which shows each layout above is complete, so the
        // failures come only from the cut.
        EXPECT_EQ(whole.thrown, "");
        EXPECT_TRUE(whole.handled);
    }
}

TEST(AgentServers, ReplyFieldsThatCannotBeWrittenAreNamed)
{
    // The request each half reads, and the text for every field of its reply
    // in order: the unit refuses that field.
    KxConfigServer config([](KxConfigServer::Args) {
        // Two options, so the error text is shown to name each option in turn.
        return std::make_pair(true, std::map<std::string, std::string>{{"k", "v"}, {"m", "w"}});
    });
    KxConfigStoreServer store([](KxConfigStoreServer::Args) { return true; });
    KxRightsServer rights([](KxRightsServer::Args) {
        return std::make_pair(true, std::map<uint32_t, bool>{{47, true}});
    });
    KxSubscribeServer subscribe([](KxSubscribeServer::Args) { return true; });
    KxAgentStatusServer status([](KxAgentStatusServer::Args) { return std::make_pair(2u, 0u); });
    KxIAmServer iam([](KxIAmServer::Args) { return true; });
    const std::string app = Bytes({0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 9});
    const std::string empty = Bytes({0, 0, 0, 0});
    const std::string header = "BuildResponse - error on header";
    struct Case {
        kavex::ipc::KxServerProtocol* half;
        std::string request;
        std::vector<std::string> texts;
    } cases[] = {
        {&config,
         Bytes({0, 0, 0, 1}) + app,
         {"ConfigServer::" + header, "ConfigServer::" + header, "ConfigServer::" + header,
          "ConfigServer::BuildResponse - error on option 'k'", "ConfigServer::BuildResponse - error on option 'k'",
          "ConfigServer::BuildResponse - error on option 'm'", "ConfigServer::BuildResponse - error on option 'm'"}},
        {&store, app + empty, {"ConfigServer::" + header, "ConfigServer::" + header}},
        {&rights,
         app + empty,
         {"RightsServer::" + header, "RightsServer::" + header, "RightsServer::" + header,
          "RightsServer::BuildResponse - error on option '47'", "RightsServer::BuildResponse - error on option '47'"}},
        {&subscribe, app + empty, {"SubscribeServer::" + header, "SubscribeServer::" + header}},
        {&status,
         "",
         {"AgentStatusServer::" + header, "AgentStatusServer::" + header, "AgentStatusServer::" + header,
          "AgentStatusServer::" + header}},
        {&iam, app + empty + empty, {"IAmServer::" + header, "IAmServer::" + header}},
    };
    for (const Case& c : cases) {
        // The half's id labels its failures.
        SCOPED_TRACE(c.half->GetID());
        // room runs one past the last field. Below texts.size(), writing field number room is
        // refused and BuildResponse must throw that field's text. At texts.size() every field fits
        // and it must return true. For example, the configuration half with room 3 lets its three
        // header fields through and is refused on the first field of option 'k'.
        for (size_t room = 0; room <= c.texts.size(); ++room) {
            SCOPED_TRACE(room);
            KxSocketPair pair;
            KxDdpUnit request;
            KxFailingUnit response(static_cast<int>(room));
            request.SetTransport(pair.connection);
            request.SetDeadline(Soon());
            response.SetTransport(pair.connection);
            response.SetDeadline(Soon());
            pair.PeerWrites(c.request);
            try {
                EXPECT_TRUE(c.half->BuildResponse(&request, &response));
                EXPECT_EQ(room, c.texts.size()) << "a refused field went unnoticed";
            } catch (const KxException& e) {
                // ASSERT guards the index into texts on the next line.
                ASSERT_LT(room, c.texts.size());
                EXPECT_EQ(e.what(), c.texts[room]);
            }
        }
    }
}
