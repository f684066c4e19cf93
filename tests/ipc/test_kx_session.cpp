// Client sessions over persistent pools against the stand-in agent.
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/kx_agent_status_client.h"
#include "ipc/kx_client_session.h"
#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_pool_persistent_client.h"
#include "kx_agent_stand_in.h"
#include "eventually.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

using kavex::base::KxDeadline;
using kavex::base::KxException;
using kavex::base::KxSessionClosed;
using kavex::base::KxThreadCanceled;
using kavex::base::KxTimedOut;
using kavex::base::KxTimeout;
using kavex::ipc::ConnSettings;
using kavex::ipc::KxClientSession;
using kavex::relvo::KxAgentStatusClient;

namespace {

size_t Lines(const std::string& path) { return KxAgentStandIn::Requests(path).size(); }

// A stand-in agent on a Unix socket that records its requests and accepted
// connections, and a session opened on it with one persistent connection.
struct AgentSession {
    explicit AgentSession(std::vector<std::string> switches = {})
    {
        Start(switches);
        session.reset(kavex::ipc::CreatePersistentClientSession());
        session->Open(spec(), ConnSettings(1));
    }

    void Start(std::vector<std::string> switches)
    {
        switches.insert(switches.end(), {"--unix", socket, "--record", record, "--accepts", accepts});
        agent.reset();
        agent.reset(new KxAgentStandIn(switches));
    }

    std::string spec() const { return "local:" + socket; }

    bool Status(int seconds = 30)
    {
        KxAgentStatusClient status;
        return session->Execute(&status, seconds);
    }

    KxTestDir dir;
    std::string socket = dir.file("agent.sock");
    std::string record = dir.file("requests");
    std::string accepts = dir.file("accepts");
    std::unique_ptr<KxAgentStandIn> agent;
    std::unique_ptr<KxClientSession> session;
};

// A client pool that lets a test see the connections handed out and the
// threads waiting for a connection: the first on the wake-up event, the
// others for their turn.
class ObservedPool : public kavex::ipc::KxPersistentClientPoolManager {
public:
    ObservedPool() : KxPersistentClientPoolManager(*kavex::ipc::KxIpcFactorySingleton::instance()) {}
    uint32_t InUse() const { return m_in_use.Value(); }
    // All waiters are asleep: the first on the event, the others in the queue.
    bool Waiting(size_t n)
    {
        if (m_event.Waiters() != (n > 0 ? 1 : 0))
            return false;
        boost::unique_lock<boost::mutex> lock(m_ready_mutex);
        return m_turns.Size() == n;
    }
};

// How one execution ended: its result, or the exception it threw.
struct Outcome {
    std::atomic<bool> done{false};
    bool result = false;
    std::exception_ptr error;

    void Run(KxClientSession* session, int seconds)
    {
        try {
            KxAgentStatusClient status;
            result = session->Execute(&status, seconds);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }
};

std::string What(const std::exception_ptr& error)
{
    if (!error)
        return "(no exception)";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "(not a std::exception)";
    }
}

bool IsA(const std::exception_ptr& error, bool (*test)(const std::exception&))
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return test(e);
    } catch (...) {
        return false;
    }
}

bool IsClosed(const std::exception& e) { return dynamic_cast<const KxSessionClosed*>(&e) != nullptr; }
bool IsTimedOut(const std::exception& e) { return dynamic_cast<const KxTimedOut*>(&e) != nullptr; }

} // namespace

TEST(ClientSession, ManyRequestsShareOneConnection)
{
    AgentSession x({"--status", "3", "7"});
    for (int i = 0; i < 1000; ++i) {
        KxAgentStatusClient status;
        ASSERT_TRUE(x.session->Execute(&status, KxDeadline(KxTimeout(30, KxTimeout::Seconds))));
        ASSERT_EQ(status.GetAgentStatus(), 3);
        ASSERT_EQ(status.GetAgentStatusCode(), 7);
    }
    EXPECT_EQ(Lines(x.record), 1000u);
    EXPECT_EQ(Lines(x.accepts), 1u);
}

TEST(ClientSession, SeveralThreadsShareTheSession)
{
    AgentSession x;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (x.Status())
                    ++done;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(done.load(), 400);
    // The session's pool holds one connection at most.
    EXPECT_EQ(Lines(x.accepts), 1u);
}

TEST(ClientSession, ThreadsThatStopEarlyLeaveTheConnectionToTheOthers)
{
    // A thread may keep the connection it gives back for its next request;
    // one that has no next request must not leave the others waiting until
    // their wait, without a deadline, gives up.
    AgentSession x;
    std::atomic<int> done{0};
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < 5 << t; ++i) {
                    if (x.Status(-1))
                        ++done;
                }
            } catch (const std::exception& e) {
                failures[static_cast<size_t>(t)] = e.what();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const std::string& f : failures)
        EXPECT_EQ(f, "");
    EXPECT_EQ(done.load(), 5 + 10 + 20 + 40);
}

TEST(ClientSession, ReplacesAConnectionThePeerDropped)
{
    AgentSession x({"--drop-after", "3"});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(x.Status());
    // The maintainer sees the peer close the idle connection and makes a
    // new one on its own.
    ASSERT_TRUE(kavex_test::eventually([&] { return Lines(x.accepts) >= 2; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(x.Status());
}

TEST(ClientSession, SurvivesAnAgentRestart)
{
    AgentSession x;
    ASSERT_TRUE(x.Status());
    x.agent->Stop();
    x.Start({});
    // A request that still found the old connection fails and closes it;
    // the ones after it go over a new connection.
    int failures = 0;
    while (failures < 5) {
        try {
            if (x.Status())
                break;
        } catch (const std::exception&) {
        }
        ++failures;
    }
    EXPECT_LT(failures, 5);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(x.Status());
}

TEST(ClientSession, AgentDownTimesOut)
{
    KxTestDir dir;
    std::unique_ptr<KxClientSession> session(kavex::ipc::CreatePersistentClientSession());
    // Opening succeeds even though nobody listens: the pool keeps trying.
    EXPECT_TRUE(session->Open("local:" + dir.file("nobody.sock"), ConnSettings(1)));
    KxAgentStatusClient status;
    EXPECT_THROW(session->Execute(&status, -1), KxTimedOut);
    EXPECT_THROW(session->Execute(&status, KxDeadline(KxTimeout(0, KxTimeout::Seconds))), KxTimedOut);
}

TEST(ClientSession, NeverOpenedAndClosedSessionsRefuse)
{
    std::unique_ptr<KxClientSession> session(kavex::ipc::CreatePersistentClientSession());
    KxAgentStatusClient status;
    try {
        session->Execute(&status, 5);
        FAIL() << "executed on a session never opened";
    } catch (const KxException& e) {
        EXPECT_STREQ(e.what(), "Initial State: A session state doesn't allows to aquire connections");
    }

    AgentSession x;
    ASSERT_TRUE(x.Status());
    EXPECT_TRUE(x.session->Close());
    try {
        x.Status();
        FAIL() << "executed on a closed session";
    } catch (const KxThreadCanceled& e) {
        EXPECT_STREQ(e.what(), "RefCounter: thread has been canceled");
    }
    // Opening again makes it usable.
    EXPECT_TRUE(x.session->Open(x.spec(), ConnSettings(1)));
    EXPECT_TRUE(x.Status());
}

TEST(ClientSession, BadAddressAndNullMessageAreRefused)
{
    std::unique_ptr<KxClientSession> session(kavex::ipc::CreatePersistentClientSession());
    EXPECT_THROW(session->Open("bogus:xyz", ConnSettings(1)), kavex::base::KxParameterError);
    AgentSession x;
    EXPECT_THROW(x.session->Execute(nullptr, 5), kavex::base::KxParameterError);
    EXPECT_TRUE(x.Status());
}

TEST(ClientSession, DestroyedWhileAnotherThreadExecutes)
{
    // The agent answers slowly, so the other thread is inside its exchange
    // when the session goes away. The destruction waits for that exchange,
    // which therefore gets its reply; had it freed the pool under it, the
    // sanitizers of the test build would report the use after free. (The
    // execution's count is released inside Execute, so the thread cannot
    // show that it ended before the destructor returned.)
    AgentSession x({"--delay", "0.5"});
    KxClientSession* session = x.session.get();
    bool answered = false;
    std::string failure;
    std::thread inside([&] {
        try {
            KxAgentStatusClient status;
            answered = session->Execute(&status, 30);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    ASSERT_TRUE(kavex_test::eventually([&] { return Lines(x.record) >= 1; }));
    x.session.reset();
    inside.join();
    EXPECT_TRUE(answered) << failure;
}

TEST(ClientSession, UnsolicitedBytesReplaceTheIdleConnection)
{
    KxTestDir logs;
    GetIpcLog().Initialize(logs.file("ipc.log"), log4cxx::Level::Warn, 16, false);
    AgentSession x({"--unsolicited", "deadbeef"});
    // Each connection the agent talks on unasked is dropped and replaced;
    // the maintainer keeps going instead of spinning on the first one.
    EXPECT_TRUE(kavex_test::eventually([&] { return Lines(x.accepts) >= 3; }));
    x.session.reset();
    EXPECT_NE(read_text(logs.file("ipc.log")).find("received data nobody asked for while idle"), std::string::npos);
}

// One thread holds the only connection in an exchange the frozen agent does
// not answer, `count` others wait in the pool for that connection, and
// another destroys the session. Every waiter must wake with the
// closed-session error, the destruction must wait for the busy exchange, and
// that exchange ends either with its reply or with the agent gone. Sets
// `woken` when the destruction, not a time-out, ended every wait.
void DestroyWhileWaiting(int waiter_seconds, bool agent_answers, size_t count, bool& woken)
{
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    KxAgentStandIn agent({"--unix", socket, "--status", "3", "7"});
    ObservedPool* pool = new ObservedPool;
    std::unique_ptr<KxClientSession> session(new KxClientSession(pool));
    KxClientSession* raw = session.get();
    ASSERT_TRUE(session->Open("local:" + socket, ConnSettings(1)));
    {
        KxAgentStatusClient status;
        ASSERT_TRUE(session->Execute(&status, 30));
    }

    Outcome busy;
    std::vector<Outcome> waiters(count);
    std::atomic<bool> destroyed{false};
    std::thread busy_thread, destroyer;
    std::vector<std::thread> waiter_threads;
    // Whatever fails below, the agent goes away (ending the busy exchange)
    // and every thread is joined before the session is.
    struct Cleanup {
        KxAgentStandIn& agent;
        std::thread* threads[2];
        std::vector<std::thread>& more;
        ~Cleanup()
        {
            agent.Stop();
            for (std::thread* t : threads)
                if (t->joinable())
                    t->join();
            for (std::thread& t : more)
                if (t.joinable())
                    t.join();
        }
    } cleanup{agent, {&busy_thread, &destroyer}, waiter_threads};

    agent.Pause();
    busy_thread = std::thread([&] { busy.Run(raw, 60); });
    ASSERT_TRUE(kavex_test::eventually([&] { return pool->InUse() == 1 || busy.done; }));
    ASSERT_FALSE(busy.done.load()) << "the exchange with the paused agent ended: " << What(busy.error);
    auto any_done = [&] {
        for (const Outcome& w : waiters)
            if (w.done)
                return true;
        return false;
    };
    for (Outcome& w : waiters)
        waiter_threads.emplace_back([&w, raw, waiter_seconds] { w.Run(raw, waiter_seconds); });
    ASSERT_TRUE(kavex_test::eventually([&] { return pool->Waiting(count) || any_done(); }));

    destroyer = std::thread([&] {
        session.reset();
        destroyed = true;
    });
    // Only the destruction can end the waits now: the agent is frozen, so the
    // busy connection never comes back.
    for (std::thread& t : waiter_threads)
        t.join();
    woken = true;
    for (const Outcome& w : waiters) {
        ASSERT_TRUE(w.error) << "a waiter got the busy connection";
        if (waiter_seconds < 0 && IsA(w.error, IsTimedOut)) {
            // Its wait ran out of silent time before the destruction reached it.
            woken = false;
        } else {
            EXPECT_TRUE(IsA(w.error, IsClosed)) << What(w.error);
            EXPECT_EQ(What(w.error), "session has been closed: thread has been canceled");
        }
    }
    EXPECT_FALSE(busy.done.load());
    EXPECT_FALSE(destroyed.load()) << "destruction returned while an exchange was in flight";

    if (agent_answers)
        agent.Continue();
    else
        agent.Kill();
    busy_thread.join();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    if (agent_answers) {
        EXPECT_TRUE(busy.result);
        EXPECT_FALSE(busy.error) << What(busy.error);
    } else {
        ASSERT_TRUE(busy.error) << "an exchange with an agent that went away succeeded";
        EXPECT_FALSE(IsA(busy.error, IsClosed)) << What(busy.error);
    }
}

TEST(ClientSession, DestroyedWhileThreadsWaitForTheBusyConnection)
{
    struct Case {
        const char* name;
        int waiter_seconds; // -1: no deadline
        bool agent_answers;
        size_t waiters;
    };
    const Case cases[] = {
        {"deadline, answered", 30, true, 1},      {"deadline, agent gone", 30, false, 1},
        {"no deadline, answered", -1, true, 1},   {"no deadline, agent gone", -1, false, 1},
        {"three waiters, deadline", 30, true, 3}, {"three waiters, no deadline", -1, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A waiter without a deadline gives up after one silent second;
        // should the destruction come later than that, it did not wake the
        // waiter and the round is run again.
        bool woken = false;
        for (int round = 0; round < 3 && !woken; ++round) {
            DestroyWhileWaiting(c.waiter_seconds, c.agent_answers, c.waiters, woken);
            if (HasFatalFailure())
                return;
        }
        EXPECT_TRUE(woken) << "the destruction never came while the waiters still waited";
    }
}

TEST(ClientSession, ThreadsSharingTheConnectionTakeTurns)
{
    // The agent answers slowly, so every thread is back and waiting long
    // before the connection is given back: a fair session hands it to the
    // threads in turn, not again and again to the one that gave it back.
    AgentSession x({"--delay", "0.02"});
    const int threads = 4;
    const int trips = 10;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ++ready;
            while (ready.load() < threads)
                std::this_thread::yield();
            for (int i = 0; i < trips; ++i) {
                if (!x.Status())
                    return;
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(t);
            }
        });
    }
    for (std::thread& t : pool)
        t.join();
    ASSERT_EQ(order.size(), static_cast<size_t>(threads * trips));
    // When the first thread is done, each of the others has had at least half
    // as many trips.
    std::vector<int> done(threads, 0);
    for (int t : order) {
        if (++done[static_cast<size_t>(t)] == trips)
            break;
    }
    for (int t = 0; t < threads; ++t)
        EXPECT_GE(done[static_cast<size_t>(t)], trips / 2) << "thread " << t << " in the order of trips";
}
