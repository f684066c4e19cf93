/*
 * Drives a server session over one end of a socket pair. The fixture places the accepted end in a
 * pool's ready list and opens the session on that pool. Each test registers message servers, then
 * either writes request bytes from the raw peer or runs library client exchanges on another
 * thread. It then calls Execute and checks the reply bytes, the handler results or the exception
 * text. Registration is keyed on the message id.
 */
#include <deque>
#include <gtest/gtest.h>
#include <thread>

#include "ipc/kx_agent_servers.h"
#include "ipc/kx_agent_status_client.h"
#include "ipc/kx_client_exchange.h"
#include "ipc/kx_server_session.h"
#include "ipc/kx_stat_clients.h"
#include "ipc/kx_stat_servers.h"
#include "kx_accepted_pool.h"
#include "kx_socket_pair.h"
#include "utils/kx_exception.h"

using kavex::base::KxDeadline;
using kavex::base::KxException;
using kavex::base::KxTimeout;
using namespace kavex::ipc;
using namespace kavex::relvo;

namespace {

// Each call builds a fresh deadline thirty seconds from now, so a second Execute does not share
// the time left over from the first.
KxDeadline Soon() { return KxDeadline(KxTimeout(30, KxTimeout::Seconds)); }

// A server session over one accepted end of a socket pair; the test's raw
// peer or a library client sits at the other end.
struct ServerFixture : KxSocketPair {
    // pool is declared before session, so it is built first and the session is handed an already
    // constructed pool.
    ServerFixture() : pool(new AcceptedPool), session(pool)
    {
        client = KxIpcFactorySingleton::instance()->CreateIPC("", "local:");
        auto* socket = dynamic_cast<KxSocket*>(client.get());
        // The client gets its own duplicate of the peer descriptor, so the library client and the
        // raw peer each hold a separate handle on the same socket end.
        socket->SetFileHandle(dup(peer));
        socket->SetNonblock();
        socket->SetConnected(true);
        // Queues the accepted end so the session takes it from the pool on its first Execute.
        pool->ready.push_back(connection);
        session.Open(KxAddressList{"local:/nonexistent"}, ConnSettings(1), nullptr);
    }
    AcceptedPool* pool;
    KxServerSession session;
    // The library's client end, on the same socket end as the raw peer.
    boost::shared_ptr<KxIPC> client;
};

// Encodes v as four bytes, most significant first: 0x2011 gives 00 00 20 11, which is the request
// the raw peer writes below.
std::string Be32(uint32_t v) { return Bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}); }

} // namespace

TEST(ServerSession, ServesTheRegisteredMessageToLibraryClients)
{
    ServerFixture f;
    KxAgentStatusServer status([](KxAgentStatusServer::Args) { return std::make_pair(2u, 0u); });
    std::vector<StatInfo> got;
    KxGlobalstatServer global([&](KxGlobalstatServer::Args args) {
        got = std::get<1>(args);
        return true;
    });
    EXPECT_TRUE(f.session.Register(&status));
    EXPECT_TRUE(f.session.Register(&global));

    KxAgentStatusClient status_client;
    const std::vector<StatInfo> counters{StatInfo(4, 3)};
    KxGlobalstatClient global_client(counters);
    bool client_ok[2] = {false, false};
    // Runs both exchanges in order on the one connection while the main thread serves them, one
    // Execute per exchange.
    std::thread client([&] {
        client_ok[0] = ExecuteClientExchange(&status_client, f.client, Soon(), 0);
        client_ok[1] = ExecuteClientExchange(&global_client, f.client, Soon(), 0);
    });
    // A null message lets the session serve whichever registered id the request carries.
    EXPECT_TRUE(f.session.Execute(nullptr, Soon()));
    EXPECT_TRUE(f.session.Execute(nullptr, Soon()));
    client.join();
    EXPECT_TRUE(client_ok[0]);
    EXPECT_TRUE(client_ok[1]);
    EXPECT_EQ(status_client.GetAgentStatus(), 2);
    EXPECT_TRUE(global_client.GetResult());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 4u);
}

TEST(ServerSession, StatusReplyBytes)
{
    ServerFixture f;
    KxAgentStatusServer status([](KxAgentStatusServer::Args) { return std::make_pair(2u, 5u); });
    f.session.Register(&status);
    f.PeerWrites(Be32(0x2011));
    EXPECT_TRUE(f.session.Execute(nullptr, Soon()));
    // The last two words are the handler's pair, 2 and 5, in big-endian form.
    EXPECT_EQ(Hex(f.PeerReads(16)), "00000002000000010000000200000005");
}

TEST(ServerSession, RefusesUnknownAndWrongIds)
{
    {
        ServerFixture f;
        KxAgentStatusServer status([](KxAgentStatusServer::Args) { return std::make_pair(2u, 0u); });
        f.session.Register(&status);
        // 0x2013 is 8211 in decimal, the number the error text shows, and no server is registered
        // for it.
        f.PeerWrites(Be32(0x2013));
        try {
            f.session.Execute(nullptr, Soon());
            FAIL() << "an unregistered id was served";
        } catch (const KxException& e) {
            EXPECT_STREQ(e.what(), "server: unsupported protocol ID -> 8211");
        }
        // The refused request gets no reply bytes, and the pool records the connection as closed
        // once.
        EXPECT_EQ(f.PeerReadsAll(), "");
        EXPECT_EQ(f.pool->closed, 1);
    }
    {
        ServerFixture f;
        KxConfigStoreServer store([](KxConfigStoreServer::Args) { return true; });
        f.PeerWrites(Be32(0x2003));
        try {
            // Passing a message limits the session to that message's id. The request for 0x2003,
            // which is 8195 in decimal, is therefore refused even though no server is registered.
            f.session.Execute(&store, Soon());
            FAIL() << "a wrong id was served";
        } catch (const KxException& e) {
            EXPECT_STREQ(e.what(), "server: wrong protocol ID (rcv=8195, sup=8206)");
        }
        EXPECT_EQ(f.PeerReadsAll(), "");
    }
}

TEST(ServerSession, NothingRegistered)
{
    ServerFixture f;
    try {
        f.session.Execute(nullptr, Soon());
        FAIL() << "served without messages";
    } catch (const KxException& e) {
        EXPECT_STREQ(e.what(), "server: supported protocols were not been defined");
    }
    // No connection was taken.
    EXPECT_EQ(f.pool->ready.size(), 1u);
}

TEST(ServerSession, RegistrationByIdOnly)
{
    ServerFixture f;
    KxIAmServer first([](KxIAmServer::Args) { return true; });
    // second has the same type as first, and so the same id; registration goes by id, not by
    // handler.
    KxIAmServer second([](KxIAmServer::Args) { return false; });
    EXPECT_TRUE(f.session.Register(&first));
    EXPECT_FALSE(f.session.Register(&second));
    // Deregister removes by id, so second removes the entry that first created, and the later call
    // for first finds nothing.
    EXPECT_TRUE(f.session.Deregister(&second));
    EXPECT_FALSE(f.session.Deregister(&first));
    EXPECT_THROW(f.session.Register(nullptr), kavex::base::KxParameterError);
    EXPECT_THROW(f.session.Deregister(nullptr), kavex::base::KxParameterError);
}

TEST(ServerSession, NoConnectionInTimeIsACancel)
{
    ServerFixture f;
    KxAgentStatusServer status([](KxAgentStatusServer::Args) { return std::make_pair(2u, 0u); });
    f.session.Register(&status);
    // With the ready list empty, Execute ends with KxThreadCanceled instead of serving a request.
    f.pool->ready.clear();
    EXPECT_THROW(f.session.Execute(nullptr, Soon()), kavex::base::KxThreadCanceled);
}
