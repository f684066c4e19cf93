#include "ipc/kx_pool_persistent_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <boost/thread/locks.hpp>

#include "ipc/kx_pool_utility.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

using kavex::base::KxDeadline;
using kavex::base::KxTime;
using kavex::base::KxTimeout;

namespace {

// Pause after dropping a broken or misbehaving connection, so that a peer
// that keeps failing is not hammered.
const useconds_t kDropPauseMicroseconds = 500000;

const int kBrokenEvents = POLLERR | POLLHUP | POLLNVAL;

// The events a descriptor reports right now, without waiting.
short CurrentEvents(int fd, short events)
{
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready == -1 && errno == EINTR);
    return ready == 1 ? entry.revents : 0;
}

} // namespace

KxPersistentClientPoolManager::KxPersistentClientPoolManager(const KxIpcFactory& factory)
    : KxPersistentPoolManager(factory)
{
    m_name = "(Client)";
}

KxPersistentClientPoolManager::~KxPersistentClientPoolManager()
{
    ReleaseWaiters();
    // The maintainer calls this class's hooks: it must end before they go.
    StopKeeper();
}

bool KxPersistentClientPoolManager::Open(const KxAddressList& addresses, const ConnSettings& settings, bool flag)
{
    if (settings.GetMin() != GetMinIpc())
        SetCurrTarget(settings.GetMin());
    return KxPersistentPoolManager::Open(addresses, settings, flag);
}

bool KxPersistentClientPoolManager::Reopen(const KxAddressList& addresses, const ConnSettings& settings, bool flag)
{
    if (settings.GetMin() != GetMinIpc())
        SetCurrTarget(settings.GetMin());
    return KxPersistentPoolManager::Reopen(addresses, settings, flag);
}

bool KxPersistentClientPoolManager::Cancel(unsigned long id) { return _Cancel(id); }

bool KxPersistentClientPoolManager::Sleep(const KxDeadline& deadline)
{
    boost::unique_lock<boost::mutex> lock(m_ready_mutex);
    return Sleep_(deadline, lock);
}

uint32_t KxPersistentClientPoolManager::GetTotal() const
{
    boost::unique_lock<boost::mutex> lock(m_total_mutex);
    return m_total;
}

uint32_t KxPersistentClientPoolManager::GetCurrTarget() const
{
    boost::unique_lock<boost::mutex> lock(m_target_mutex);
    return m_target;
}

void KxPersistentClientPoolManager::SetCurrTarget(uint32_t n)
{
    boost::unique_lock<boost::mutex> lock(m_target_mutex);
    m_target = n;
}

unsigned KxPersistentClientPoolManager::_SizeBasePool() { return GetTotal(); }

void KxPersistentClientPoolManager::CorrectConnectionsNum(unsigned n)
{
    uint32_t old;
    {
        boost::unique_lock<boost::mutex> lock(m_target_mutex);
        if (m_target == n)
            return;
        old = m_target;
        m_target = n;
    }
    KX_IPC_INFO("CorrectConnectionsNum - number of connection changed from " << old << " to " << n);
    _WakeUpMaintainer();
}

bool KxPersistentClientPoolManager::_IsShort() { return GetTotal() < GetCurrTarget(); }

namespace {

// A thread's place among those waiting for a connection, left on every way
// out, with the ready lock taken again when the way out had released it.
class TurnGuard {
public:
    TurnGuard(KxTurnQueue& turns, boost::unique_lock<boost::mutex>& lock, unsigned long self)
        : m_turns(turns), m_lock(lock)
    {
        m_turns.Join(m_turn, self);
    }
    ~TurnGuard()
    {
        // Handed a connection, the thread has left the queue already.
        if (m_turn.Handed())
            return;
        if (!m_lock.owns_lock())
            m_lock.lock();
        m_turns.Leave(m_turn, m_served);
    }
    KxTurnQueue::Turn& turn() { return m_turn; }
    void Served() { m_served = true; }

private:
    KxTurnQueue& m_turns;
    boost::unique_lock<boost::mutex>& m_lock;
    KxTurnQueue::Turn m_turn;
    bool m_served = false;
};

// How long the first waiter watches for a connection in use to come back
// before it sleeps on the wake-up event: about a few round trips on a local
// socket. A connection given back to a sleeping thread waits for that
// thread to be woken and scheduled, which costs about as much as the round
// trip itself; threads that share a busy session would otherwise do fewer
// round trips together than one thread alone.
const std::chrono::microseconds kReturnWatch(100);

// How long a waiter without a deadline waits for its turn while no thread
// gets a connection: the one wait slice of the first waiter.
const KxTimeout kTurnSilence(1, KxTimeout::Seconds);

} // namespace

boost::shared_ptr<KxIPC> KxPersistentClientPoolManager::GetReady(const KxDeadline& deadline)
{
    boost::unique_lock<boost::mutex> ready(m_ready_mutex);
    if (m_turns.Closed())
        throw kavex::base::KxThreadCanceled("PP-Manager::GetReady - destroy");
    const unsigned long self = static_cast<unsigned long>(pthread_self());
    if (!m_ready.empty() && m_turns.MayPass(m_ready_added.load(std::memory_order_relaxed), self)) {
        m_turns.Passed(self);
        return TakeReady();
    }
    // Waits behind those that came first.
    TurnGuard place(m_turns, ready, self);
    for (;;) {
        const KxTurnQueue::wake_t woken = m_turns.Wait(place.turn(), ready, deadline, kTurnSilence);
        if (woken == KxTurnQueue::wake_t::first)
            break;
        if (woken == KxTurnQueue::wake_t::closed)
            throw kavex::base::KxThreadCanceled("PP-Manager::GetReady - destroy");
        if (woken == KxTurnQueue::wake_t::timed_out) {
            if (deadline.IsInfinite())
                throw kavex::base::KxTimedOut("PP-Manager::GetReady - a turn for a connection", kTurnSilence);
            throw kavex::base::KxTimedOut("PP-Manager::GetReady - a turn for a connection", deadline);
        }
        CheckCancelAndExitIfNeed();
    }
    while (m_ready.empty()) {
        const uint64_t seen = m_ready_added.load(std::memory_order_relaxed);
        m_turns.FirstLooked(seen);
        RequestGrowth();
        bool returned = false;
        if (m_in_use.Value() > 0) {
            m_turns.SetFirstWatching(true);
            ready.unlock();
            returned = WatchForReturn(place.turn(), seen);
            if (place.turn().Handed())
                return place.turn().TakeHanded();
            // A connection that joined the idle ones: the thread that gave
            // it back may hold the lock a moment longer, and sleeping on the
            // lock would cost a wake-up again.
            if (!returned || !SpinLock(ready))
                ready.lock();
            if (place.turn().Handed())
                return place.turn().TakeHanded();
            m_turns.SetFirstWatching(false);
        }
        if (!returned && m_ready.empty()) {
            ready.unlock();
            _WaitReady(deadline.AsTimeout());
            ready.lock();
        }
        if (m_turns.Closed())
            throw kavex::base::KxThreadCanceled("PP-Manager::GetReady - destroy");
    }
    place.Served();
    return TakeReady();
}

bool KxPersistentClientPoolManager::WatchForReturn(const KxTurnQueue::Turn& turn, uint64_t seen) const
{
    std::chrono::steady_clock::time_point limit = std::chrono::steady_clock::now() + kReturnWatch;
    uint64_t kept = m_kept_returns.load(std::memory_order_acquire);
    do {
        if (turn.Handed() || m_ready_added.load(std::memory_order_acquire) != seen)
            return true;
        // Gives the processor to whatever else is ready to run on it: on a
        // busy machine that may be the thread that holds the connection.
        sched_yield();
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        const uint64_t kept_now = m_kept_returns.load(std::memory_order_acquire);
        if (kept_now != kept) {
            // The connection is in use round trip after round trip, and
            // comes to this thread within a few of them.
            kept = kept_now;
            limit = now + kReturnWatch;
        }
        if (now >= limit)
            return false;
    } while (true);
}

bool KxPersistentClientPoolManager::SpinLock(boost::unique_lock<boost::mutex>& lock) const
{
    const std::chrono::steady_clock::time_point limit = std::chrono::steady_clock::now() + kReturnWatch;
    do {
        if (lock.try_lock())
            return true;
        sched_yield();
    } while (std::chrono::steady_clock::now() < limit);
    return false;
}

void KxPersistentClientPoolManager::RequestGrowth()
{
    const ConnSettings settings = GetSettingsCopy();
    boost::unique_lock<boost::mutex> total(m_total_mutex);
    boost::unique_lock<boost::mutex> target(m_target_mutex);
    if ((settings.GetMax() == 0 || m_target < settings.GetMax()) && m_target == m_total) {
        const uint32_t noted = m_total;
        total.unlock();
        const uint32_t old = m_target++;
        target.unlock();
        KX_IPC_INFO("KxPersistentClientPoolManager: request for new connection (" << noted << "/" << old << "/"
                                                                                  << settings.GetMax() << ")");
        _WakeUpMaintainer();
        if (settings.IsStat()) {
            boost::unique_lock<boost::mutex> stat(m_cstat_mutex);
            ++m_cstat.created_on_request;
        }
    }
}

boost::shared_ptr<KxIPC> KxPersistentClientPoolManager::TakeReady()
{
    boost::shared_ptr<KxIPC> connection = m_ready.front();
    if (!connection)
        throw kavex::base::KxException("PCP-Manager::GetReady - cannot detaches a connection from r-pool");
    m_ready.pop_front();
    // It stays in the watch set: the first reply to the caller disarms it,
    // and the maintainer leaves it so until it is idle again.
    m_in_use.AddRef(0);
    return connection;
}

bool KxPersistentClientPoolManager::_CreatePools(bool atLeastOne, bool okIfNoConnections)
{
    return _CreateDonorPool(GetMinIpc(), atLeastOne, okIfNoConnections);
}

bool KxPersistentClientPoolManager::_CreateDonorPool(unsigned n, bool atLeastOne, bool okIfNoConnections)
{
    if (n == 0)
        return true;
    KX_IPC_INFO("should creates " << n << " new connections (bAtLeastOne=" << (atLeastOne ? 1 : 0)
                                  << " bOkIfNoConnections=" << (okIfNoConnections ? 1 : 0) << ")");
    unsigned failures = 0;
    for (unsigned i = 0; i < n; ++i) {
        boost::shared_ptr<KxIPC> connection;
        try {
            connection = KxPoolUtility::CreateClientConnection(this);
        } catch (const std::exception& e) {
            if (okIfNoConnections) {
                KX_IPC_DEBUG("CreateDonorPool:" << e.what() << ": can stop on first error");
                return true;
            }
            ++failures;
            if (!atLeastOne || failures == n) {
                KX_IPC_WARN("CreateDonorPool:" << e.what());
                return false;
            }
            KX_IPC_DEBUG("KxPersistentClientPoolManager::_CreateDonorPool: create connection error: " << e.what());
            continue;
        }
        if (!connection)
            return false;
        {
            const ConnSettings settings = GetSettingsCopy();
            boost::unique_lock<boost::mutex> total(m_total_mutex);
            ++m_total;
            const bool kept = m_total <= settings.GetMin();
            KX_IPC_DEBUG("KxPersistentClientPoolManager: inc total connection = " << m_total << " (" << (kept ? 1 : 0)
                                                                                  << ")");
            if (kept)
                connection->MarkNontouch();
            if (settings.IsStat()) {
                boost::unique_lock<boost::mutex> stat(m_cstat_mutex);
                ++m_cstat.total_created;
                m_cstat.sum_of_totals += m_total;
                m_cstat.largest_total = std::max(m_cstat.largest_total, m_total);
            }
        }
        if (connection->IsConnected()) {
            boost::unique_lock<boost::mutex> lock(m_ready_mutex);
            m_ready.push_back(connection);
            WatchIdle(connection);
            AnnounceReady();
            KX_IPC_DEBUG("CreatePool: " << connection->AsString() << " is placed into the r-pool");
        } else {
            boost::unique_lock<boost::mutex> lock(m_donor_mutex);
            m_donor.push_back(connection);
            KX_IPC_DEBUG("CreatePool: " << connection->AsString() << " is placed into the b-pool");
        }
    }
    return true;
}

void KxPersistentClientPoolManager::_CloseConnection(boost::shared_ptr<KxIPC>& connection, bool released)
{
    if (!connection)
        return;
    uint32_t now;
    {
        boost::unique_lock<boost::mutex> lock(m_total_mutex);
        if (m_total > 0)
            --m_total;
        now = m_total;
    }
    KX_IPC_DEBUG("KxPersistentClientPoolManager: dec total connection = " << now);
    KxPersistentPoolManager::_CloseConnection(connection, released);
}

void KxPersistentClientPoolManager::_DeletePools()
{
    // Pooled connections are closed directly there: keep the total in step.
    size_t pooled;
    {
        boost::unique_lock<boost::mutex> ready(m_ready_mutex);
        boost::unique_lock<boost::mutex> donor(m_donor_mutex);
        pooled = m_ready.size() + m_donor.size();
    }
    KxPersistentPoolManager::_DeletePools();
    boost::unique_lock<boost::mutex> lock(m_total_mutex);
    m_total = m_total > pooled ? m_total - static_cast<uint32_t>(pooled) : 0;
}

void KxPersistentClientPoolManager::_DeleteInactiveConnections(const KxAddressList& addresses)
{
    {
        boost::unique_lock<boost::mutex> lock(m_donor_mutex);
        _DeleteFromPool(m_donor, addresses, false);
    }
    boost::unique_lock<boost::mutex> lock(m_ready_mutex);
    _DeleteFromPool(m_ready, addresses, false);
}

void KxPersistentClientPoolManager::_MaintainPools()
{
    const ConnSettings settings = GetSettingsCopy();
    if (GetIpcLog()->isDebugEnabled() || settings.IsStat()) {
        size_t d, e;
        {
            boost::unique_lock<boost::mutex> ready(m_ready_mutex);
            boost::unique_lock<boost::mutex> donor(m_donor_mutex);
            d = m_donor.size();
            e = m_ready.size();
        }
        const uint32_t a = m_in_use.Value();
        KX_IPC_DEBUG("has started for (d=" << d << ", e=" << e << ", a=" << a << ", curr=" << GetCurrTarget()
                                           << ", total=" << GetTotal() << ") connections ...");
        if (settings.IsStat()) {
            boost::unique_lock<boost::mutex> stat(m_cstat_mutex);
            m_cstat.largest_ready = std::max<uint32_t>(m_cstat.largest_ready, e);
            m_cstat.largest_connecting = std::max<uint32_t>(m_cstat.largest_connecting, d);
            m_cstat.largest_in_use = std::max(m_cstat.largest_in_use, a);
        }
    }
    const int64_t difference = static_cast<int64_t>(GetCurrTarget()) - static_cast<int64_t>(GetTotal());
    if (difference > 0)
        _CreateDonorPool(static_cast<unsigned>(difference), true, false);
    else if (difference < 0)
        _DeleteInactiveConnections(static_cast<unsigned>(-difference));
}

bool KxPersistentClientPoolManager::_AddDonorPool(KxEventList& list)
{
    boost::unique_lock<boost::mutex> lock(m_donor_mutex);
    if (m_donor.empty())
        return false;
    AddEvents(m_donor, POLLOUT | POLLHUP, list);
    return true;
}

void KxPersistentClientPoolManager::_ProcessDonorPool(const event& entry)
{
    boost::shared_ptr<KxIPC> connection = entry.connection;
    if (!connection)
        return;
    if (entry.revents & POLLOUT) {
        connection->SetConnected(true);
        {
            boost::unique_lock<boost::mutex> lock(m_donor_mutex);
            m_donor.remove(connection);
        }
        boost::unique_lock<boost::mutex> lock(m_ready_mutex);
        m_ready.push_back(connection);
        WatchIdle(connection);
        AnnounceReady();
        KX_IPC_DEBUG(connection->AsString() << " is placed into the r-pool");
    } else if (entry.revents & kBrokenEvents) {
        KX_IPC_WARN(connection->AsString() << " has been broken/closed on server side befor connect (poll revent=0x"
                                           << std::hex << entry.revents << ") make pause...");
        ::usleep(kDropPauseMicroseconds);
        {
            boost::unique_lock<boost::mutex> lock(m_donor_mutex);
            m_donor.remove(connection);
        }
        _CloseConnection(connection, false);
    }
}

void KxPersistentClientPoolManager::Drop(const boost::shared_ptr<KxIPC>& connection,
                                         boost::unique_lock<boost::mutex>& lock)
{
    m_ready.remove(connection);
    lock.unlock();
    boost::shared_ptr<KxIPC> copy = connection;
    _CloseConnection(copy, false);
    ::usleep(kDropPauseMicroseconds);
}

void KxPersistentClientPoolManager::_ProcessEstablishedPool(const event& entry)
{
    boost::unique_lock<boost::mutex> lock(m_ready_mutex);
    const boost::shared_ptr<KxIPC> connection = entry.connection;
    if (!connection || std::find(m_ready.begin(), m_ready.end(), connection) == m_ready.end())
        return;
    // The poll list was built while the connection was idle; since then it
    // may have been handed out, carried a request and its reply, and come
    // back: the reply that woke the poll is already read. Only what the
    // descriptor shows now, with the connection held idle under the lock,
    // says something about it.
    const short revents = CurrentEvents(connection->GetFileHandle(), entry.events);
    if (revents == 0)
        return;
    if (revents & kBrokenEvents) {
        KX_IPC_WARN(connection->AsString() << " has been broken/closed on server side (poll revent=0x" << std::hex
                                           << revents << ") make pause...");
    } else if (revents & POLLIN) {
        if (detail::SessionIsTerminated(connection)) {
            KX_IPC_DEBUG("ProcessEstablishedPool: POLLIN and recv return <= 0");
            KX_IPC_WARN(connection->AsString()
                        << " is probably broken (event=0x" << std::hex << revents << ") make pause...");
        } else {
            // Nothing was asked on an idle connection: these bytes would be
            // read as the reply to the next request, and left in place they
            // wake every poll.
            KX_IPC_WARN(connection->AsString() << " received data nobody asked for while idle (event=0x" << std::hex
                                               << revents << "), dropped");
        }
    }
    Drop(connection, lock);
}

void KxPersistentClientPoolManager::CloseByTimeout(boost::shared_ptr<KxIPC>& connection)
{
    KX_IPC_INFO("Remove by timeout " << connection->AsString());
    // An idle connection is not in use: closing it leaves the count of
    // connections in use alone.
    boost::shared_ptr<KxIPC> copy = connection;
    _CloseConnection(copy, false);
    connection.reset();
    const ConnSettings settings = GetSettingsCopy();
    if (settings.IsStat()) {
        {
            boost::unique_lock<boost::mutex> stat(m_stat_mutex);
            ++m_stat.closed;
        }
        boost::unique_lock<boost::mutex> stat(m_cstat_mutex);
        ++m_cstat.closed_by_timeout;
    }
    boost::unique_lock<boost::mutex> target(m_target_mutex);
    if (settings.GetMin() < m_target)
        --m_target;
}

void KxPersistentClientPoolManager::ExpireIdle(const KxTimeout*, KxTimeout* timeout)
{
    const KxTime now;
    for (boost::shared_ptr<KxIPC>& connection : m_ready) {
        if (!connection || connection->IsNontouch())
            continue;
        if (connection->GetEndUsing() <= now) {
            CloseByTimeout(connection);
        } else if (timeout) {
            const KxTimeout left = connection->GetEndUsing() - now;
            if (left < *timeout)
                *timeout = left;
        }
    }
    m_ready.remove(boost::shared_ptr<KxIPC>());
}

void KxPersistentClientPoolManager::CheckTimeout_()
{
    boost::unique_lock<boost::mutex> lock(m_ready_mutex);
    ExpireIdle(nullptr, nullptr);
}

void KxPersistentClientPoolManager::CorrectEstablishedTimeout_(KxTimeout& timeout)
{
    if (m_ready.empty())
        return;
    ExpireIdle(nullptr, &timeout);
    KX_IPC_DEBUG("KxPersistentClientPoolManager: set timeout to " << timeout.AsString());
}

void KxPersistentClientPoolManager::DumpStat(std::ofstream& stream, int period)
{
    KxPersistentPoolManager::DumpStat(stream, period);
    {
        boost::unique_lock<boost::mutex> lock(m_cstat_mutex);
        const Stat& s = m_cstat;
        const double p = period;
        stream << "total created = " << s.total_created << " (" << s.total_created / p << " num/sec)\n";
        stream << "created on request = " << s.created_on_request << " (" << s.created_on_request / p << " num/sec)\n";
        stream << "closed by timeout = " << s.closed_by_timeout << " (" << s.closed_by_timeout / p << " num/sec)\n";
        stream << "avg number = " << (s.total_created ? static_cast<double>(s.sum_of_totals) / s.total_created : 0.0)
               << "\n";
        stream << "max cre = " << s.largest_total << " est=" << s.largest_ready << " don=" << s.largest_connecting
               << " act=" << s.largest_in_use << "\n";
        m_cstat = Stat();
    }
    stream << "current = " << GetTotal() << "\n";
}

} // namespace ipc
} // namespace kavex
