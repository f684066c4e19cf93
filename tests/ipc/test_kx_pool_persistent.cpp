// The persistent client pool and its maintainer against the stand-in agent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ipc/kx_agent_status_client.h"
#include "ipc/kx_client_exchange.h"
#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_pool_persistent_client.h"
#include "kx_agent_stand_in.h"
#include "eventually.h"
#include "utils/kx_exception.h"

using kavex::base::KxDeadline;
using kavex::base::KxThreadCanceled;
using kavex::base::KxTimeout;
using kavex::ipc::ConnSettings;
using kavex::ipc::KxPersistentClientPoolManager;

namespace {

// Opens the hooks the tests look at.
class TestPool : public KxPersistentClientPoolManager {
public:
    TestPool() : KxPersistentClientPoolManager(*kavex::ipc::KxIpcFactorySingleton::instance()) {}
    ~TestPool() override
    {
        // Waiters leave before a destructor changes what the pool's virtual
        // calls, which they make, reach.
        ReleaseWaiters();
        StopKeeper();
    }
    uint32_t InUse() const { return m_in_use.Value(); }
    // `n` threads sleep in Sleep_, blocked on the wake-up event.
    bool Sleeping(int n)
    {
        boost::unique_lock<boost::mutex> lock(m_sleep_mutex);
        return m_sleep_num == n && m_event.Waiters() == n;
    }
    size_t Queued()
    {
        boost::unique_lock<boost::mutex> lock(m_ready_mutex);
        return m_turns.Size();
    }
    size_t Idle()
    {
        boost::unique_lock<boost::mutex> lock(m_ready_mutex);
        return m_ready.size();
    }
    void _MaintainPools() override
    {
        if (failures_left.load() > 0) {
            --failures_left;
            throw std::runtime_error("a hook failed");
        }
        KxPersistentClientPoolManager::_MaintainPools();
    }
    std::atomic<int> failures_left{0};
};

struct Agent {
    explicit Agent(const std::vector<std::string>& more = {}) : agent(Switches(more)) {}
    std::vector<std::string> Switches(std::vector<std::string> more) const
    {
        more.insert(more.begin(), {"--unix", dir.file("agent.sock"), "--accepts", dir.file("accepts")});
        return more;
    }
    size_t Accepted() const { return KxAgentStandIn::Requests(dir.file("accepts")).size(); }
    kavex::ipc::KxAddressList specs() const { return {"local:" + dir.file("agent.sock")}; }
    KxTestDir dir;
    KxAgentStandIn agent;
};

KxDeadline Seconds(int n) { return KxDeadline(KxTimeout(n, KxTimeout::Seconds)); }

// One status request on a connection taken from the pool and given back.
bool StatusRoundTrip(TestPool& pool)
{
    boost::shared_ptr<kavex::ipc::KxIPC> connection = pool.GetReady(Seconds(30));
    kavex::relvo::KxAgentStatusClient status;
    const bool ok = kavex::ipc::ExecuteClientExchange(&status, connection, Seconds(30), 0);
    pool.Release(connection);
    return ok;
}

} // namespace

TEST(PersistentPool, IdleExpiryLeavesTheInUseCountAlone)
{
    Agent a;
    TestPool pool;
    // No minimum: every connection is made on request and may expire.
    ASSERT_TRUE(pool.Open(a.specs(), ConnSettings(0), true));
    ASSERT_TRUE(pool.RunMaintainer());
    boost::shared_ptr<kavex::ipc::KxIPC> held = pool.GetReady(Seconds(30));
    boost::shared_ptr<kavex::ipc::KxIPC> second = pool.GetReady(Seconds(30));
    ASSERT_TRUE(held && second);
    EXPECT_EQ(pool.InUse(), 2u);
    EXPECT_EQ(pool.GetTotal(), 2u);
    // Give the second one back with its end of use already reached.
    second->UsingEnd(0);
    pool.Release(second);
    ASSERT_TRUE(kavex_test::eventually([&] { return pool.GetTotal() == 1; }));
    EXPECT_EQ(pool.Idle(), 0u);
    EXPECT_EQ(pool.InUse(), 1u) << "closing an idle connection must not count as a return";
    EXPECT_EQ(pool.GetCurrTarget(), 1u);
    pool.Release(held);
    EXPECT_EQ(pool.InUse(), 0u);
    pool.StopMaintainer();
}

TEST(PersistentPool, DestructionReleasesEveryThreadWaitingForAConnection)
{
    Agent a;
    std::unique_ptr<TestPool> pool(new TestPool);
    ASSERT_TRUE(pool->Open(a.specs(), ConnSettings(1), true));
    ASSERT_TRUE(pool->RunMaintainer());
    // The only connection stays handed out: the threads below wait for it,
    // the first on the wake-up event, the others for their turn.
    boost::shared_ptr<kavex::ipc::KxIPC> held = pool->GetReady(Seconds(30));
    ASSERT_TRUE(held);
    const int waiters = 3;
    std::atomic<int> released{0};
    std::vector<std::string> failures(waiters);
    std::vector<std::thread> threads;
    TestPool* raw = pool.get();
    for (int i = 0; i < waiters; ++i) {
        threads.emplace_back([raw, &released, &failures, i] {
            try {
                raw->GetReady(Seconds(60));
                failures[static_cast<size_t>(i)] = "got the busy connection";
            } catch (const KxThreadCanceled& e) {
                if (std::string(e.what()) == "PP-Manager::GetReady - destroy: thread has been canceled")
                    ++released;
                else
                    failures[static_cast<size_t>(i)] = e.what();
            } catch (const std::exception& e) {
                failures[static_cast<size_t>(i)] = e.what();
            }
        });
    }
    const bool queued = kavex_test::eventually([&] { return raw->Queued() == static_cast<size_t>(waiters); });
    pool.reset();
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(queued);
    EXPECT_EQ(released.load(), waiters);
    for (const std::string& f : failures)
        EXPECT_EQ(f, "");
}

TEST(PersistentPool, CancelEndsAThreadWaitingForItsTurn)
{
    Agent a;
    TestPool pool;
    ASSERT_TRUE(pool.Open(a.specs(), ConnSettings(1), true));
    ASSERT_TRUE(pool.RunMaintainer());
    boost::shared_ptr<kavex::ipc::KxIPC> held = pool.GetReady(Seconds(30));
    ASSERT_TRUE(held);
    // The first waiter waits on the wake-up event, the second for its turn.
    boost::shared_ptr<kavex::ipc::KxIPC> first_got;
    std::thread first([&] { first_got = pool.GetReady(Seconds(60)); });
    ASSERT_TRUE(kavex_test::eventually([&] { return pool.Queued() == 1; }));
    std::atomic<unsigned long> id{0};
    std::string second_error;
    std::thread second([&] {
        id = static_cast<unsigned long>(pthread_self());
        try {
            pool.GetReady(Seconds(60));
        } catch (const std::exception& e) {
            second_error = e.what();
        }
    });
    ASSERT_TRUE(kavex_test::eventually([&] { return pool.Queued() == 2; }));
    EXPECT_TRUE(pool.Cancel(id.load()));
    second.join();
    EXPECT_EQ(second_error, "PP-Manager::GetReady: thread has been canceled");
    // The first waiter still gets the connection when it comes back.
    pool.Release(held);
    first.join();
    EXPECT_TRUE(first_got);
    pool.Release(first_got);
    pool.StopMaintainer();
}

TEST(PersistentPool, DestructionReleasesEverySleeper)
{
    // The wake-up event goes last, with the pool's base: a sleeper it woke
    // then would take the pool's locks after they are gone, which the
    // sanitizers of the test build report. The pool wakes them first.
    std::unique_ptr<TestPool> pool(new TestPool);
    TestPool* raw = pool.get();
    std::atomic<int> woken{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 2; ++i)
        sleepers.emplace_back([raw, &woken] {
            if (raw->Sleep(Seconds(60)))
                ++woken;
        });
    const bool asleep = kavex_test::eventually([&] { return raw->Sleeping(2); });
    pool.reset();
    for (std::thread& t : sleepers)
        t.join();
    ASSERT_TRUE(asleep);
    EXPECT_EQ(woken.load(), 2);
}

TEST(PersistentPool, MaintainerSurvivesAFailingPass)
{
    Agent a;
    TestPool pool;
    pool.failures_left = 3;
    ASSERT_TRUE(pool.Open(a.specs(), ConnSettings(0), true));
    ASSERT_TRUE(pool.RunMaintainer());
    // The first passes throw; the maintainer logs, pauses and goes on, so a
    // request for a connection is still served.
    boost::shared_ptr<kavex::ipc::KxIPC> connection;
    for (int i = 0; i < 30 && !connection; ++i) {
        try {
            connection = pool.GetReady(Seconds(5));
        } catch (const kavex::base::KxTimedOut&) {
        }
    }
    ASSERT_TRUE(connection);
    EXPECT_EQ(pool.failures_left.load(), 0);
    pool.Release(connection);
    pool.StopMaintainer();
}

TEST(PersistentPool, CancelEndsTheNamedSleeper)
{
    TestPool pool;
    std::atomic<unsigned long> id{0};
    std::atomic<bool> canceled{false};
    std::thread sleeper([&] {
        id = static_cast<unsigned long>(pthread_self());
        try {
            pool.Sleep(Seconds(60));
        } catch (const KxThreadCanceled& e) {
            canceled = std::string(e.what()) == "PP-Manager::GetReady: thread has been canceled";
        }
    });
    while (id.load() == 0)
        std::this_thread::yield();
    // Whether the sleeper is already asleep or not, it finds the request
    // and acknowledges it.
    EXPECT_TRUE(pool.Cancel(id.load()));
    sleeper.join();
    EXPECT_TRUE(canceled.load());
    EXPECT_TRUE(pool.Cancel(0));
}

TEST(PersistentPool, WakeUpAllReturnsOnceEverySleeperLeft)
{
    TestPool pool;
    std::atomic<int> woken{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 3; ++i)
        sleepers.emplace_back([&] {
            if (pool.Sleep(Seconds(60)))
                ++woken;
        });
    pool.WakeUpAll();
    // Sleepers that had not yet started receive the broadcast at once.
    for (std::thread& t : sleepers)
        t.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(PersistentPool, RepliesToRequestsDoNotCostTheConnection)
{
    // The maintainer watches the one connection whenever it is idle; the
    // replies arriving while it is in use, and its returns, must never look
    // like data nobody asked for.
    Agent a;
    TestPool pool;
    ASSERT_TRUE(pool.Open(a.specs(), ConnSettings(1), true));
    ASSERT_TRUE(pool.RunMaintainer());
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(StatusRoundTrip(pool)) << i;
    EXPECT_EQ(a.Accepted(), 1u);
    EXPECT_EQ(pool.GetTotal(), 1u);
    pool.StopMaintainer();
}

TEST(PersistentPool, IdleConnectionClosedByThePeerIsReplaced)
{
    // The agent hangs up after the first request: the idle connection it
    // leaves behind is dropped by the maintainer and a new one is made.
    Agent a({"--drop-after", "1"});
    TestPool pool;
    ASSERT_TRUE(pool.Open(a.specs(), ConnSettings(1), true));
    ASSERT_TRUE(pool.RunMaintainer());
    ASSERT_TRUE(StatusRoundTrip(pool));
    ASSERT_TRUE(kavex_test::eventually([&] { return a.Accepted() >= 2 && pool.Idle() == 1; }));
    EXPECT_EQ(pool.GetTotal(), 1u);
    EXPECT_TRUE(StatusRoundTrip(pool)) << "the replacement works";
    pool.StopMaintainer();
}

TEST(PersistentPool, BytesAfterTheReplyCostTheConnection)
{
    // A peer that sends more than the reply: the surplus must not be read as
    // the next reply, so the connection is dropped when it is given back.
    KxTestDir dir;
    const std::string path = dir.file("chatty.sock");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 4), 0);
    std::atomic<int> accepted{0};
    std::vector<int> peers;
    std::thread server([&] {
        for (;;) {
            const int peer = accept(listening, nullptr, nullptr);
            if (peer < 0)
                return;
            ++accepted;
            peers.push_back(peer);
            char id[4];
            if (recv(peer, id, sizeof id, MSG_WAITALL) != 4)
                continue;
            const std::string reply(
                "\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00"
                "surplus",
                23);
            if (send(peer, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
                continue;
        }
    });
    {
        TestPool pool;
        ASSERT_TRUE(pool.Open({"local:" + path}, ConnSettings(1), true));
        ASSERT_TRUE(pool.RunMaintainer());
        ASSERT_TRUE(StatusRoundTrip(pool));
        EXPECT_TRUE(kavex_test::eventually([&] { return accepted.load() >= 2 && pool.Idle() == 1; }))
            << "a new connection replaces it";
        EXPECT_EQ(pool.GetTotal(), 1u);
        EXPECT_EQ(pool.InUse(), 0u);
        pool.StopMaintainer();
    }
    shutdown(listening, SHUT_RDWR);
    server.join();
    close(listening);
    for (int peer : peers)
        close(peer);
}

namespace {

// A peer that answers every status request on the connection it accepted
// last, and lets the test act on that connection while it is idle.
class ScriptedPeer {
public:
    explicit ScriptedPeer(const std::string& path) : m_listening(socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(m_listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listening, 4) != 0)
            throw std::runtime_error("cannot listen on " + path);
        m_server = std::thread([this] { Serve(); });
    }
    ~ScriptedPeer()
    {
        shutdown(m_listening, SHUT_RDWR);
        m_server.join();
        close(m_listening);
        for (int peer : m_peers)
            close(peer);
    }
    int Accepted() const { return m_accepted.load(); }
    int Current() const { return m_current.load(); }

private:
    void Serve()
    {
        for (;;) {
            const int peer = accept(m_listening, nullptr, nullptr);
            if (peer < 0)
                return;
            m_peers.push_back(peer);
            m_current.store(peer);
            ++m_accepted;
            char id[4];
            static const char kReply[] = "\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00";
            while (recv(peer, id, sizeof id, MSG_WAITALL) == 4 && send(peer, kReply, 16, MSG_NOSIGNAL) == 16) {
            }
        }
    }

    const int m_listening;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_current{-1};
    std::vector<int> m_peers;
    std::thread m_server;
};

} // namespace

TEST(PersistentPool, IdleConnectionUsedManyTimesIsStillWatched)
{
    // Every reply to a user passes the maintainer's watch of the connection;
    // after hundreds of them, what happens to the connection while it sits
    // idle must still be noticed and cost it.
    const struct {
        const char* name;
        bool hang_up;
    } cases[] = {{"bytes nobody asked for", false}, {"peer hangs up", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KxTestDir dir;
        const std::string path = dir.file("peer.sock");
        ScriptedPeer peer(path);
        TestPool pool;
        ASSERT_TRUE(pool.Open({"local:" + path}, ConnSettings(1), true));
        ASSERT_TRUE(pool.RunMaintainer());
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(StatusRoundTrip(pool)) << i;
        ASSERT_EQ(peer.Accepted(), 1);
        if (c.hang_up)
            ASSERT_EQ(shutdown(peer.Current(), SHUT_RDWR), 0);
        else
            ASSERT_EQ(send(peer.Current(), "junk", 4, MSG_NOSIGNAL), 4);
        EXPECT_TRUE(kavex_test::eventually([&] { return peer.Accepted() >= 2 && pool.Idle() == 1; }))
            << "a new connection replaces it";
        EXPECT_EQ(pool.GetTotal(), 1u);
        EXPECT_TRUE(StatusRoundTrip(pool)) << "the replacement works";
        pool.StopMaintainer();
    }
}
