// A server session built on the library, over a pool that listens and
// accepts, serving clients that are not the library's own: the stand-in
// agent's client mode, and raw sockets where a request must stop half-way.
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

#include "base/file_util.h"
#include "ipc/kx_agent_servers.h"
#include "ipc/kx_server_message.h"
#include "ipc/kx_server_session.h"
#include "ipc/kx_stat_servers.h"
#include "kx_accepting_pool.h"
#include "kx_socket_pair.h"
#include "kx_stand_in_client.h"
#include "kx_test_dir.h"
#include "eventually.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

using kavex::base::KxDeadline;
using kavex::base::KxException;
using kavex::base::KxTimeout;
using namespace kavex::ipc;
using namespace kavex::relvo;

namespace {

KxDeadline Soon() { return KxDeadline(KxTimeout(60, KxTimeout::Seconds)); }

std::string Compact(const std::string& hex) { return Hex(Unhex(hex)); }

// A server session on a listening pool at a Unix socket (or a loopback TCP
// port), with the IPC log written to a file of the test.
struct Server {
    explicit Server(bool tcp = false) : pool(new KxAcceptingPool), session(pool)
    {
        GetIpcLog().Initialize(dir.file("ipc.log"), log4cxx::Level::Warn, 16, false);
        if (tcp) {
            port = FreePort();
            address = "inet:" + std::to_string(port) + "@127.0.0.1";
        } else {
            address = "local:" + dir.file("server.sock");
        }
        session.Open(address, ConnSettings(1));
    }

    // Where the stand-in connects.
    std::vector<std::string> At() const
    {
        if (port)
            return {"--tcp", "127.0.0.1", "--port", std::to_string(port)};
        return {"--unix", dir.file("server.sock")};
    }

    std::vector<std::string> Client(std::vector<std::string> switches) const
    {
        const std::vector<std::string> at = At();
        switches.insert(switches.end(), at.begin(), at.end());
        return switches;
    }

    std::string Log() const { return read_text(dir.file("ipc.log")); }

    static int FreePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        close(fd);
        return ntohs(a.sin_port);
    }

    KxTestDir dir;
    int port = 0;
    std::string address;
    KxAcceptingPool* pool;
    KxServerSession session;
};

// A plain client socket of the test, for requests that stop half-way.
struct RawClient {
    explicit RawClient(const std::string& path)
    {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("connect failed");
    }
    ~RawClient() { close(fd); }
    void Send(const std::string& bytes) const
    {
        if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("send failed");
    }
    std::string Receive(size_t n) const
    {
        std::string out(n, '\0');
        size_t done = 0;
        while (done < n) {
            const ssize_t got = recv(fd, &out[done], n - done, 0);
            if (got <= 0)
                throw std::runtime_error("receive failed");
            done += static_cast<size_t>(got);
        }
        return out;
    }
    int fd;
};

// Every server half of the library, each handler writing down what it was
// handed and answering the verdict the test sets.
struct AllHalves {
    explicit AllHalves(KxServerSession& session)
    {
        for (KxServerProtocol* half : std::vector<KxServerProtocol*>{&config, &store, &rights, &subscribe, &status,
                                                                     &iam, &virstat, &virstat_ex, &globalstat})
            EXPECT_TRUE(session.Register(half));
    }

    bool verdict = true;
    std::string got;
    int descriptor = -1;
    std::string peer;

    static std::string App(uint32_t app, const std::string& name, uint32_t pid)
    {
        return "app=" + std::to_string(app) + " name=" + name + " pid=" + std::to_string(pid);
    }

    KxConfigServer config{[this](KxConfigServer::Args a) {
        descriptor = std::get<0>(a);
        peer = std::get<5>(a);
        got = App(std::get<1>(a), std::get<2>(a), std::get<3>(a)) + " kind3=" + std::to_string(std::get<4>(a));
        return std::make_pair(verdict, std::map<std::string, std::string>{{"b", "2"}, {"a", ""}});
    }};
    KxConfigStoreServer store{[this](KxConfigStoreServer::Args a) {
        got = App(std::get<1>(a), std::get<2>(a), std::get<3>(a));
        for (const auto& p : std::get<5>(a))
            got += " " + p.first + "=" + p.second;
        return verdict;
    }};
    KxRightsServer rights{[this](KxRightsServer::Args a) {
        got = App(std::get<1>(a), std::get<2>(a), std::get<3>(a)) + " ids=";
        for (uint32_t id : std::get<5>(a))
            got += std::to_string(id) + ",";
        return std::make_pair(verdict, std::map<uint32_t, bool>{{47, true}, {3, false}});
    }};
    KxSubscribeServer subscribe{[this](KxSubscribeServer::Args a) {
        got = App(std::get<1>(a), std::get<2>(a), std::get<3>(a)) + " events=" + std::get<5>(a);
        return verdict;
    }};
    KxAgentStatusServer status{[this](KxAgentStatusServer::Args) {
        got = "status";
        return std::make_pair(2u, 5u);
    }};
    KxIAmServer iam{[this](KxIAmServer::Args a) {
        got =
            App(std::get<1>(a), std::get<2>(a), std::get<3>(a)) + " user=" + std::get<4>(a) + " cmd=" + std::get<5>(a);
        return verdict;
    }};
    KxVirstatServer virstat{[this](KxVirstatServer::Args a) {
        std::ostringstream s;
        s << "name=" << std::get<1>(a);
        for (const ObjectInfo& o : std::get<2>(a))
            s << " object " << o.name << "=" << o.number;
        for (const UrlInfo& u : std::get<3>(a)) {
            s << " url " << u.name << "=";
            for (const std::string& v : u.values)
                s << v << ",";
        }
        got = s.str();
    }};
    KxVirstatExServer virstat_ex{[this](KxVirstatExServer::Args a) {
        std::ostringstream s;
        for (const ObjectInfoEx& o : std::get<1>(a))
            s << "[" << o.object_name << "|" << o.object_type << "|" << o.user_name << "|" << o.infection_name << "|"
              << o.infection_type << "|" << o.treatment << "]";
        got = s.str();
    }};
    KxGlobalstatServer globalstat{[this](KxGlobalstatServer::Args a) {
        std::ostringstream s;
        for (const StatInfo& c : std::get<1>(a))
            s << c.type << "=" << c.count << " ";
        got = s.str();
        return verdict;
    }};
};

} // namespace

TEST(ServerPeers, EveryMessageAnsweredToTheStandInClient)
{
    struct Case {
        const char* what;
        std::vector<std::string> request;
        bool verdict;
        const char* handed;
        const char* reply;
        int status;
    } cases[] = {
        {"status", {"--send", "status"}, true, "status", "00000002 00000001 00000002 00000005", 0},
        {"configuration, kind 1",
         {"--send", "config", "--app", "61", "--app-name", "kavex-warlin", "--pid", "42"},
         true,
         "app=61 name=kavex-warlin pid=42 kind3=0",
         "00000002 00000001 00000002 | 00000001 61 00000000 | 00000001 62 00000001 32",
         0},
        {"failed configuration, kind 3, still sends its map",
         {"--send", "config", "--kind", "3", "--pid", "1"},
         false,
         "app=7 name=kavex-scanner pid=1 kind3=1",
         "00000002 00000002 00000002 | 00000001 61 00000000 | 00000001 62 00000001 32",
         1},
        {"store: a key sent twice keeps the later value",
         {"--send", "config-store", "--pid", "9", "--param", "k=1", "--param", "a=x", "--param", "k=2"},
         true,
         "app=7 name=kavex-scanner pid=9 a=x k=2",
         "00000002 00000001",
         0},
        {"failed store",
         {"--send", "config-store", "--pid", "9"},
         false,
         "app=7 name=kavex-scanner pid=9",
         "00000002 00000002",
         1},
        {"rights in request order, answered in id order",
         {"--send", "rights", "--pid", "9", "--right", "47", "--right", "3"},
         true,
         "app=7 name=kavex-scanner pid=9 ids=47,3,",
         "00000002 00000001 00000002 | 00000003 00000000 | 0000002f 00000001",
         0},
        {"subscribe",
         {"--send", "subscribe", "--pid", "9", "--event-address", "/tmp/kavex-pel-agent.u.1"},
         true,
         "app=7 name=kavex-scanner pid=9 events=/tmp/kavex-pel-agent.u.1",
         "00000002 00000001",
         0},
        {"announcement",
         {"--send", "iam", "--pid", "9", "--user", "alice", "--command-line", "kavex-pel --tray"},
         true,
         "app=7 name=kavex-scanner pid=9 user=alice cmd=kavex-pel --tray",
         "00000002 00000001",
         0},
        {"blocked objects, version 4",
         {"--send", "virstat", "--stat-name", "n", "--object", "o=3", "--url", "u=x,y"},
         true,
         "name=n object o=3 url u=x,y,",
         "00000001",
         0},
        {"blocked objects, version 3 has no URL list",
         {"--send", "virstat", "--stat-version", "3", "--object", "o=3"},
         true,
         "name= object o=3",
         "00000001",
         0},
        {"infected objects",
         {"--send", "virstat-ex", "--infected", "/tmp/a|0|u|T|1|8", "--infected", "/b|2|v|W|3|4"},
         true,
         "[/tmp/a|0|u|T|1|8][/b|2|v|W|3|4]",
         "00000001",
         0},
        {"counters accepted",
         {"--send", "globalstat", "--counter", "4=3", "--counter", "9=0"},
         true,
         "4=3 9=0 ",
         "00000001",
         0},
        {"counters refused", {"--send", "globalstat"}, false, "", "00000000", 1},
    };
    Server server;
    AllHalves halves(server.session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        halves.verdict = c.verdict;
        halves.got = "<not called>";
        KxStandInClient client(server.Client(c.request));
        EXPECT_TRUE(server.session.Execute(nullptr, Soon()));
        EXPECT_EQ(client.Finish(), c.status) << client.Output();
        EXPECT_EQ(client.Field("reply="), Compact(c.reply));
        EXPECT_EQ(halves.got, c.handed);
    }
    EXPECT_EQ(server.pool->closed.load(), 0);
}

TEST(ServerPeers, HandlerGetsTheConnectionAndThePeer)
{
    for (bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "unix");
        Server server(tcp);
        AllHalves halves(server.session);
        KxStandInClient client(server.Client({"--send", "config"}));
        EXPECT_TRUE(server.session.Execute(nullptr, Soon()));
        EXPECT_EQ(client.Finish(), KxStandInClient::kSuccess) << client.Output();
        EXPECT_GE(halves.descriptor, 0);
        if (tcp) {
            EXPECT_NE(halves.peer.find("127.0.0.1"), std::string::npos) << halves.peer;
        }
    }
}

TEST(ServerPeers, OneConnectionServesRequestAfterRequest)
{
    for (bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "unix");
        Server server(tcp);
        AllHalves halves(server.session);
        KxStandInClient client(server.Client({"--send", "status", "--repeat", "3"}));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(server.session.Execute(nullptr, Soon()));
        EXPECT_EQ(client.Finish(), KxStandInClient::kSuccess);
        size_t answered = 0;
        for (size_t at = 0; (at = client.Output().find("outcome=success", at)) != std::string::npos; ++at)
            ++answered;
        EXPECT_EQ(answered, 3u);
        EXPECT_EQ(server.pool->closed.load(), 0);
    }
}

TEST(ServerPeers, RefusalsSeenByTheStandInClient)
{
    // What the session refuses it refuses before a byte of reply: the client
    // sees its connection closed without an answer.
    KxConfigStoreServer store_only([](KxConfigStoreServer::Args) { return true; });
    struct Case {
        const char* what;
        std::vector<std::string> request;
        bool serve_store_only; // Execute with the store message given, else with none
        const char* thrown;
        const char* logged;
    } cases[] = {
        {"unregistered id",
         {"--send", "virstat-ex"},
         false,
         "server: unsupported protocol ID -> 8211",
         "server: unsupported protocol ID ->8211"},
        {"id of another message",
         {"--send", "config"},
         true,
         "server: wrong protocol ID (rcv=8195, sup=8206)",
         "server: wrong protocol ID (received=8195, supported=8206)"},
        {"configuration kind 2",
         {"--send", "config", "--kind", "2"},
         false,
         "ConfigServer::invalid request type ->2",
         "in build response to client: ConfigServer::invalid request type ->2"},
        {"configuration kind -1",
         {"--send", "config", "--kind", "-1"},
         false,
         "ConfigServer::invalid request type ->-1",
         "in build response to client: ConfigServer::invalid request type ->-1"},
        {"blocked objects of version 5",
         {"--send", "virstat", "--stat-version", "5"},
         false,
         "StatServer: got unsupported version(5) of stat-proto, supported version -> 4",
         "StatServer: got unsupported version(5) of stat-proto, supported version -> 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        KxAgentStatusServer status([](KxAgentStatusServer::Args) { return std::make_pair(2u, 0u); });
        KxConfigServer config([](KxConfigServer::Args) {
            ADD_FAILURE() << "refused request handled";
            return std::make_pair(true, std::map<std::string, std::string>());
        });
        KxVirstatServer virstat([](KxVirstatServer::Args) { ADD_FAILURE() << "refused request handled"; });
        server.session.Register(&status);
        server.session.Register(&config);
        server.session.Register(&virstat);
        KxStandInClient client(server.Client(c.request));
        try {
            server.session.Execute(c.serve_store_only ? &store_only : nullptr, Soon());
            ADD_FAILURE() << "served";
        } catch (const KxException& e) {
            EXPECT_STREQ(e.what(), c.thrown);
        }
        EXPECT_EQ(client.Finish(), KxStandInClient::kRefused) << client.Output();
        EXPECT_EQ(client.Field("reply="), "");
        EXPECT_EQ(client.Field("closed without a reply"), "");
        EXPECT_EQ(server.pool->closed.load(), 1);
        EXPECT_NE(server.Log().find(c.logged), std::string::npos) << server.Log();
    }
}

namespace {

// A message whose reply cannot be built.
class UnbuildableStatus : public KxAgentStatusServer {
public:
    UnbuildableStatus() : KxAgentStatusServer([](Args) { return std::make_pair(0u, 0u); }) {}
    bool BuildResponse(KxPDU*, KxPDU*) override { return false; }
};

} // namespace

TEST(ServerPeers, ReplyThatCannotBeBuiltClosesTheConnection)
{
    Server server;
    UnbuildableStatus status;
    server.session.Register(&status);
    KxStandInClient client(server.Client({"--send", "status"}));
    EXPECT_FALSE(server.session.Execute(nullptr, Soon()));
    EXPECT_EQ(client.Finish(), KxStandInClient::kRefused);
    EXPECT_EQ(server.pool->closed.load(), 1);
    EXPECT_NE(server.Log().find("server: an protocol error over "), std::string::npos) << server.Log();
}

TEST(ServerPeers, PeerGoneMidReply)
{
    // The reply is far larger than a socket buffer and the client reads only
    // its first bytes: the rest cannot be written once it has gone.
    Server server;
    int handled = 0;
    KxConfigServer config([&](KxConfigServer::Args) {
        ++handled;
        std::map<std::string, std::string> big;
        for (char k = 'a'; k < 'i'; ++k)
            big[std::string(1, k)] = std::string(1 << 20, k);
        return std::make_pair(true, big);
    });
    KxAgentStatusServer status([](KxAgentStatusServer::Args) { return std::make_pair(2u, 0u); });
    server.session.Register(&config);
    server.session.Register(&status);
    {
        KxStandInClient client(server.Client({"--send", "config", "--read-then-close", "8"}));
        EXPECT_THROW(server.session.Execute(nullptr, Soon()), kavex::base::KxSystemError);
        EXPECT_EQ(client.Finish(), KxStandInClient::kAbandoned);
        EXPECT_EQ(client.Field("reply="), "0000000200000001");
    }
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(server.pool->closed.load(), 1);
    EXPECT_NE(server.Log().find("error for address(es) [" + server.address + "]"), std::string::npos) << server.Log();
    // The session goes on serving the next client.
    KxStandInClient next(server.Client({"--send", "status"}));
    EXPECT_TRUE(server.session.Execute(nullptr, Soon()));
    EXPECT_EQ(next.Finish(), KxStandInClient::kSuccess);
}

namespace {

// Runs Execute on a thread of its own, as a server's serving thread would.
struct ServingThread {
    explicit ServingThread(KxServerSession& session, int executions = 1)
        : thread([this, &session, executions] {
              id = KxAcceptingPool::Self();
              for (int i = 0; i < executions; ++i) {
                  try {
                      results.push_back(session.Execute(nullptr, KxDeadline(kavex::base::kTimeoutInfinite))
                                            ? "served"
                                            : "not served");
                  } catch (const kavex::base::KxThreadCanceled&) {
                      results.push_back("canceled");
                  } catch (const std::exception& e) {
                      results.push_back(std::string("failed: ") + e.what());
                  }
              }
          })
    {
    }
    std::vector<std::string> Join()
    {
        thread.join();
        return results;
    }
    std::atomic<unsigned long> id{0};
    std::vector<std::string> results;
    std::thread thread;
};

} // namespace

TEST(ServerPeers, StopBeforeOpenAnswersFalse)
{
    KxAcceptingPool* pool = new KxAcceptingPool;
    KxServerSession session(pool);
    EXPECT_FALSE(session.Stop(KxAcceptingPool::Self()));
    EXPECT_EQ(pool->cancels.load(), 0);
}

TEST(ServerPeers, StopWhileWaitingForAConnection)
{
    Server server;
    AllHalves halves(server.session);
    ServingThread serving(server.session);
    ASSERT_TRUE(kavex_test::eventually([&] { return serving.id != 0 && server.pool->waiting == 1; }));
    EXPECT_TRUE(server.session.Stop(serving.id));
    EXPECT_EQ(serving.Join(), std::vector<std::string>{"canceled"});
    // Only that wait ended: the session serves the next request.
    KxStandInClient client(server.Client({"--send", "status"}));
    EXPECT_TRUE(server.session.Execute(nullptr, Soon()));
    EXPECT_EQ(client.Finish(), KxStandInClient::kSuccess);
}

TEST(ServerPeers, StopWhileServingARequest)
{
    Server server;
    std::atomic<int> handled{0};
    KxConfigStoreServer store([&](KxConfigStoreServer::Args) { return ++handled > 0; });
    server.session.Register(&store);
    ServingThread serving(server.session, 2);
    RawClient client(server.dir.file("server.sock"));
    // The id and the first field only: the serving thread reads the rest.
    client.Send(Unhex("0000200e 00000007"));
    ASSERT_TRUE(kavex_test::eventually([&] { return server.pool->handed_out == 1; }));
    EXPECT_TRUE(server.session.Stop(serving.id));
    // The request in hand is finished and answered; the next wait is the one
    // that ends.
    client.Send(Unhex("00000000 00000001 00000000"));
    EXPECT_EQ(Hex(client.Receive(8)), "0000000200000001");
    EXPECT_EQ(serving.Join(), (std::vector<std::string>{"served", "canceled"}));
    EXPECT_EQ(handled.load(), 1);
}

TEST(ServerPeers, StopWhileSuspended)
{
    Server server;
    AllHalves halves(server.session);
    server.session.Pause();
    ServingThread serving(server.session);
    ASSERT_TRUE(kavex_test::eventually([&] { return serving.id != 0 && server.pool->waiting == 1; }));
    EXPECT_TRUE(server.session.Stop(serving.id));
    EXPECT_EQ(serving.Join(), std::vector<std::string>{"canceled"});
    server.session.Resume();
    KxStandInClient client(server.Client({"--send", "status"}));
    EXPECT_TRUE(server.session.Execute(nullptr, Soon()));
    EXPECT_EQ(client.Finish(), KxStandInClient::kSuccess);
}

TEST(ServerPeers, CloseEndsTheWaitAndStopAfterwardsAnswersFalse)
{
    Server server;
    AllHalves halves(server.session);
    ServingThread serving(server.session);
    ASSERT_TRUE(kavex_test::eventually([&] { return serving.id != 0 && server.pool->waiting == 1; }));
    EXPECT_TRUE(server.session.Close());
    EXPECT_EQ(serving.Join(), std::vector<std::string>{"canceled"});
    const int cancels = server.pool->cancels;
    EXPECT_FALSE(server.session.Stop(serving.id));
    EXPECT_FALSE(server.session.Stop(KxAcceptingPool::Self()));
    EXPECT_EQ(server.pool->cancels.load(), cancels);
    EXPECT_THROW(server.session.Execute(nullptr, Soon()), kavex::base::KxThreadCanceled);
    // Nobody listens any more.
    KxStandInClient client(server.Client({"--send", "status"}));
    EXPECT_EQ(client.Finish(), KxStandInClient::kUnreachable);
}

namespace {

// A serving half that answers the status request with the given reply
// fields, well-formed or not.
class CannedStatus : public KxServerMessage {
public:
    explicit CannedStatus(std::vector<uint32_t> fields) : KxServerMessage(0x2011), m_fields(std::move(fields)) {}
    bool BuildResponse(KxPDU*, KxPDU* response) override
    {
        for (uint32_t f : m_fields)
            response->AddInt32(f);
        return true;
    }

private:
    std::vector<uint32_t> m_fields;
};

} // namespace

TEST(ServerPeers, StandInClientTellsMalformedReplies)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> reply;
        int status;
    } cases[] = {
        {"whole", {2, 1, 3, 4}, KxStandInClient::kSuccess},
        {"failure code", {2, 2, 3, 4}, KxStandInClient::kRefused},
        {"wrong response type", {5, 1, 3, 4}, KxStandInClient::kMalformed},
        {"unknown code", {2, 7, 3, 4}, KxStandInClient::kMalformed},
        {"cut short", {2, 1, 3}, KxStandInClient::kMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        CannedStatus status(c.reply);
        server.session.Register(&status);
        KxStandInClient client(server.Client({"--send", "status"}));
        EXPECT_TRUE(server.session.Execute(nullptr, Soon()));
        // Closing the session closes the served connection: a short reply ends there.
        server.session.Close();
        EXPECT_EQ(client.Finish(), c.status) << client.Output();
    }
}
