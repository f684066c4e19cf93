/*
 * Keeps established IPC connections open between uses and runs one maintainer thread that watches
 * them. Release gives a connection back: straight to a thread waiting in the turn queue, or into
 * the ready pool, where an epoll set (or, without one, a poll entry per connection) reports
 * traffic on it. The maintainer loops in Maintain over a poll list of its control pipe, the idle
 * watch and the donors. It hands what fires to the derived pool's hooks, and other threads wake it
 * through SetCtl codes. Waiting threads block in _WaitReady or Sleep_. _Cancel and ReleaseWaiters
 * get them out through events and acknowledgements.
 */
#include "ipc/kx_pool_persistent.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>
#include <vector>
#include <boost/thread/locks.hpp>

#include "ipc/kx_socket.h"
#include "utils/kx_errno.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

using kavex::base::KxDeadline;
using kavex::base::KxEventItem;
using kavex::base::KxThreadCanceled;
using kavex::base::KxTimedOut;
using kavex::base::KxTimeout;

namespace {

// How long the maintainer waits before it runs its loop again after a failure.
const useconds_t kRestartPauseMicroseconds = 200000;

// The calling thread's identity as a plain number: the key for the turn queue and the cancel list,
// and what cancel event payloads are compared with.
unsigned long SelfId() { return static_cast<unsigned long>(pthread_self()); }

// any_cast throws unless the payload holds exactly an unsigned long; _Cancel broadcasts its cancel
// events with such a payload.
unsigned long PayloadId(const KxEventItem& item) { return boost::any_cast<unsigned long>(item.second); }

// How long after its event a connection left disarmed is watched again.
const std::chrono::steady_clock::duration kRearmDelay = std::chrono::milliseconds(100);

// One event per registration, then disarmed: a reply read by the
// connection's user wakes the maintainer at most once.
const uint32_t kWatchEvents = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;

// The most events taken from the watch set at once.
const int kWatchBatch = 16;

// Owner-based equality: true only when both share a control block. It stays meaningful after the
// watched connection has expired. A new connection that reuses the same descriptor number compares
// unequal.
bool SameConnection(const boost::weak_ptr<KxIPC>& watched, const boost::shared_ptr<KxIPC>& connection)
{
    return !watched.owner_before(connection) && !connection.owner_before(watched);
}

} // namespace

// The event codes Sleep_ waits for, and below them the code _Cancel waits for on the
// acknowledgement event.
const std::set<unsigned int> KxPersistentPoolManager::m_sleep_ids = {0x101, 0x103, 0x104, 0x105};
const std::set<unsigned int> KxPersistentPoolManager::m_cancel_ids = {0x106};

// The thread starts inside the constructor and runs operator() on this very object (boost::ref). A
// thread creation failure is swallowed here and reported through the joinable check below.
KxMaintainThread::KxMaintainThread(KxIfMaintainedPool* pool, const std::string& name) : m_pool(pool), m_name(name)
{
    if (!pool) {
        KX_IPC_FATAL(m_name << " MaintainThread::ctor - maintained pool doesn't specified");
        throw kavex::base::KxParameterError("MaintainThread::ctor", "PoolManager");
    }
    try {
        m_thread = boost::thread(boost::ref(*this));
    } catch (const boost::thread_resource_error&) {
    }
    if (!m_thread.joinable()) {
        KX_IPC_FATAL(m_name << " MaintainThread::ctor - cannot create thread");
        throw kavex::base::KxException("MaintainThread::ctor - cannot create thread");
    }
}

// Only joins: the thread must already be on its way out, which StopKeeper arranges by sending the
// stop code before it resets m_keeper.
KxMaintainThread::~KxMaintainThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

// A normal return from Maintain or a cancellation ends the thread; any other exception restarts
// Maintain after the pause.
void KxMaintainThread::operator()()
{
    for (;;) {
        try {
            m_pool->Maintain();
            return;
        } catch (const KxThreadCanceled&) {
            KX_IPC_DEBUG("KxMaintainThread: catch stop thread");
            return;
        } catch (const std::exception& e) {
            KX_IPC_FATAL(m_name << " MaintainThread::run exception(" << e.what() << ")");
        } catch (...) {
            KX_IPC_FATAL(m_name << " MaintainThread::run exception(unknown)");
        }
        // Left alone, the pool would never be maintained again: start over
        // after a pause, so that a persistent failure cannot spin.
        ::usleep(kRestartPauseMicroseconds);
    }
}

// The rate is closed over period: 50 closed in a period of 10 prints 5 num/sec.
void KxPersistentPoolManager::Stat::Print(std::ofstream& stream, int period) const
{
    stream << "closed: " << closed << " (" << static_cast<double>(closed) / period << " num/sec)\n";
}

KxPersistentPoolManager::KxPersistentPoolManager(const KxIpcFactory& factory)
    : KxSessionPoolManager(factory), m_ack("PP-Manager::CancelationAcknowledge")
{
    // On failure m_idle_watch stays negative, and Maintain and Release take their
    // poll-per-connection paths.
    m_idle_watch = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_idle_watch < 0) {
        const int error = errno;
        KX_IPC_WARN("PP-Manager: no epoll set for idle connections (" << kavex::base::ErrnoText(error)
                                                                      << "), polling each of them");
    }
}

// Waiters leave before the maintainer stops. The pools are closed next, and UnwatchClosing still
// needs the epoll descriptor then, so it is closed last.
KxPersistentPoolManager::~KxPersistentPoolManager()
{
    ReleaseWaiters();
    StopKeeper();
    _DeletePools();
    if (m_idle_watch >= 0)
        ::close(m_idle_watch);
}

// Example of the re-arm rule: a connection disarmed at t=0 is skipped by a pass at t=60 ms and
// re-armed by one at t=120 ms. A call from Release (no pass) never re-arms a member; it only adds
// a new one.
void KxPersistentPoolManager::WatchIdle(const boost::shared_ptr<KxIPC>& connection,
                                        const std::chrono::steady_clock::time_point* pass)
{
    if (m_idle_watch < 0 || !connection)
        return;
    const int fd = connection->GetFileHandle();
    if (fd < 0)
        return;
    boost::unique_lock<boost::mutex> lock(m_watch_mutex);
    std::map<int, Watched>::iterator known = m_watched.find(fd);
    const bool member = known != m_watched.end() && SameConnection(known->second.connection, connection);
    if (member && (known->second.armed || !pass || *pass - known->second.disarmed_at < kRearmDelay))
        return;
    // Not a member: a new connection, or one on the number of a connection
    // closed without leaving the set (the kernel dropped that registration
    // with its file).
    epoll_event entry{};
    entry.events = kWatchEvents;
    entry.data.fd = fd;
    // A stale map entry and the kernel's set can disagree: ADD on a number already there gives
    // EEXIST, and MOD on one the kernel dropped gives ENOENT. Either way the other operation is
    // tried once.
    int op = member ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    int result = ::epoll_ctl(m_idle_watch, op, fd, &entry);
    if (result != 0 && (errno == EEXIST || errno == ENOENT)) {
        op = op == EPOLL_CTL_ADD ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
        result = ::epoll_ctl(m_idle_watch, op, fd, &entry);
    }
    // Recorded even on failure, with armed false and a disarm time, so RearmIdle bounds its wait
    // and a later pass retries the registration.
    Watched& watched = m_watched[fd];
    watched.connection = connection;
    watched.armed = result == 0;
    if (!watched.armed)
        watched.disarmed_at = pass ? *pass : std::chrono::steady_clock::now();
    // A failure leaves it disarmed: the maintainer's passes try again.
    if (result != 0 && !member) {
        const int error = errno;
        KX_IPC_WARN("PP-Manager: cannot watch " << connection->AsString() << ": " << kavex::base::ErrnoText(error));
    }
}

// Searched by owner rather than by descriptor, because a closed connection may already report
// another handle or none.
void KxPersistentPoolManager::UnwatchClosing(const boost::shared_ptr<KxIPC>& connection)
{
    if (m_idle_watch < 0 || !connection)
        return;
    boost::unique_lock<boost::mutex> lock(m_watch_mutex);
    for (std::map<int, Watched>::iterator it = m_watched.begin(); it != m_watched.end(); ++it) {
        if (!SameConnection(it->second.connection, connection))
            continue;
        // Already closed, its registration went with its file; the number
        // may belong to another file by now.
        if (connection->GetFileHandle() == it->first) {
            epoll_event ignored{};
            ::epoll_ctl(m_idle_watch, EPOLL_CTL_DEL, it->first, &ignored);
        }
        m_watched.erase(it);
        return;
    }
}

// Unwatched before the base class closes it, while its handle still matches the map key, so the
// EPOLL_CTL_DEL reaches the right file.
void KxPersistentPoolManager::_CloseConnection(boost::shared_ptr<KxIPC>& connection, bool released)
{
    UnwatchClosing(connection);
    KxSessionPoolManager::_CloseConnection(connection, released);
}

// Called by Maintain with the ready lock held, because it walks m_ready. Example: a connection
// disarmed 30 ms ago has 70 ms left, so the result is 71. One already due but not re-armed (not in
// m_ready) gets a full 100 ms, so 101.
int KxPersistentPoolManager::RearmIdle()
{
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    for (const boost::shared_ptr<KxIPC>& idle : m_ready)
        WatchIdle(idle, &now);
    std::chrono::steady_clock::duration bound = std::chrono::steady_clock::duration::max();
    boost::unique_lock<boost::mutex> lock(m_watch_mutex);
    for (std::map<int, Watched>::iterator it = m_watched.begin(); it != m_watched.end();) {
        // Destroyed without being closed by the pool: its descriptor was
        // closed with it, and its registration with that.
        if (it->second.connection.expired()) {
            it = m_watched.erase(it);
            continue;
        }
        if (!it->second.armed) {
            std::chrono::steady_clock::duration left = it->second.disarmed_at + kRearmDelay - now;
            // Due and still disarmed: in use (or failing to join); look
            // again a full delay later, never at once.
            if (left <= std::chrono::steady_clock::duration::zero())
                left = kRearmDelay;
            bound = std::min(bound, left);
        }
        ++it;
    }
    if (bound == std::chrono::steady_clock::duration::max())
        return -1;
    // Rounded up, so that the next pass finds the connection due.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count()) + 1;
}

// epoll_wait with a zero timeout: Maintain's poll has already found the set readable. EINTR is
// retried, and any other error or no event simply returns.
void KxPersistentPoolManager::ProcessIdleWatch()
{
    epoll_event ready[kWatchBatch];
    int got;
    do {
        got = ::epoll_wait(m_idle_watch, ready, kWatchBatch, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return;
    std::vector<event> idle;
    {
        // Lock order is ready, then watch, as the header requires. Every reported descriptor is
        // marked disarmed, because EPOLLONESHOT disabled it in the kernel.
        boost::unique_lock<boost::mutex> lock(m_ready_mutex);
        {
            const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
            boost::unique_lock<boost::mutex> watch(m_watch_mutex);
            for (int i = 0; i < got; ++i) {
                std::map<int, Watched>::iterator known = m_watched.find(ready[i].data.fd);
                if (known != m_watched.end()) {
                    known->second.armed = false;
                    known->second.disarmed_at = now;
                }
            }
        }
        // A connection in use stays disarmed: what woke the set was most
        // likely the reply to its user, who reads it.
        for (int i = 0; i < got; ++i) {
            for (const boost::shared_ptr<KxIPC>& connection : m_ready) {
                if (connection && connection->GetFileHandle() == ready[i].data.fd) {
                    // The epoll and poll event bits are the same numbers.
                    event entry(ready[i].data.fd, POLLIN | POLLHUP, 0, connection);
                    // Only EPOLLIN, EPOLLERR and EPOLLHUP carry over; EPOLLRDHUP has no poll bit
                    // here and is dropped.
                    entry.revents = static_cast<int16_t>(ready[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP));
                    idle.push_back(entry);
                    break;
                }
            }
        }
    }
    // The hooks run after both locks are released.
    for (const event& entry : idle)
        _ProcessEstablishedPool(entry);
}

// Returns a copy under the lock, so a caller keeps a live control even while StopKeeper drops the
// member.
boost::shared_ptr<kavex::base::KxControl> KxPersistentPoolManager::GetControl() const
{
    boost::unique_lock<boost::mutex> lock(m_ctl_mutex);
    return m_keeper_ctl;
}

// Does nothing while no maintainer is running.
void KxPersistentPoolManager::SetCtl(unsigned int code)
{
    boost::shared_ptr<kavex::base::KxControl> control = GetControl();
    if (control)
        control->SetCtl(code);
}

void KxPersistentPoolManager::AnnounceReady()
{
    // The counter is bumped with release ordering before the event is set, so a waiter that sees
    // the event also sees the count.
    m_ready_added.fetch_add(1, std::memory_order_release);
    m_event.Set(kEventConnectionReady);
}

// Runs once: a closed turn queue makes later calls return at once. After the sleep gate is closed,
// no new thread enters Sleep_, and WakeUpAll waits for those already in it.
void KxPersistentPoolManager::ReleaseWaiters()
{
    {
        boost::unique_lock<boost::mutex> lock(m_ready_mutex);
        if (m_turns.Closed())
            return;
        if (!m_turns.Empty())
            m_event.Set(kavex::base::kEventStop);
        m_turns.Close(lock);
    }
    bool sleepers;
    {
        boost::unique_lock<boost::mutex> lock(m_sleep_mutex);
        m_sleep_closed = true;
        sleepers = m_sleep_num != 0;
    }
    if (sleepers)
        WakeUpAll();
}

// The stop code goes out before m_keeper.reset() joins the thread. The control is dropped only
// after the join, because Maintain treats a missing control as cancellation.
void KxPersistentPoolManager::StopKeeper()
{
    boost::shared_ptr<kavex::base::KxControl> control = GetControl();
    if (control) {
        SetStop();
        control->Clear();
        control->SetCtl(kCtlStop);
    }
    m_keeper.reset();
    boost::unique_lock<boost::mutex> lock(m_ctl_mutex);
    m_keeper_ctl.reset();
}

bool KxPersistentPoolManager::RunMaintainer()
{
    // The control is published before the thread starts, so the first GetControl in Maintain finds
    // it. If the thread cannot be made, the control is withdrawn and the error rethrown.
    boost::shared_ptr<kavex::base::KxControl> control(new kavex::base::KxControl(m_name + " PoolManager::GControl"));
    {
        boost::unique_lock<boost::mutex> lock(m_ctl_mutex);
        m_keeper_ctl = control;
    }
    try {
        m_keeper.reset(new KxMaintainThread(this, m_name));
    } catch (...) {
        boost::unique_lock<boost::mutex> lock(m_ctl_mutex);
        m_keeper_ctl.reset();
        throw;
    }
    return true;
}

bool KxPersistentPoolManager::StopMaintainer()
{
    StopKeeper();
    return true;
}

bool KxPersistentPoolManager::Resume()
{
    // The maintainer is woken even when the base Resume fails.
    const bool result = KxSessionPoolManager::Resume();
    SetCtl(kCtlWakeUp);
    return result;
}

void KxPersistentPoolManager::_WakeUpMaintainer() { SetCtl(kCtlWakeUp); }

void KxPersistentPoolManager::_AddAddresses(KxAddressList&) { _WakeUpMaintainer(); }

// Order of checks: a disconnected connection or one with unread bytes is closed. Otherwise, under
// the ready lock, the turn queue may take it directly ('handed'), in which case it skips the ready
// pool, the watch and the in-use release. Any exception after that point closes the connection.
void KxPersistentPoolManager::Release(boost::shared_ptr<KxIPC> connection)
{
    if (!connection)
        return;
    if (!connection->IsConnected()) {
        CloseConnection(connection);
        return;
    }
    // Bytes the peer sent after the reply were read ahead with it: left in
    // place they would be taken for the next reply.
    const KxSocket* socket = dynamic_cast<const KxSocket*>(connection.get());
    if (socket && socket->BufferedInput() > 0) {
        KX_IPC_WARN(connection->AsString() << " received data nobody asked for (" << socket->BufferedInput()
                                           << " bytes after the reply), dropped");
        CloseConnection(connection);
        return;
    }
    try {
        bool new_pass;
        {
            boost::unique_lock<boost::mutex> lock(m_ready_mutex);
            const KxTurnQueue::return_t where = m_turns.Return(connection, SelfId());
            // Straight to a thread that watched for it: it stays in use.
            if (where == KxTurnQueue::return_t::handed)
                return;
            m_ready.push_back(connection);
            WatchIdle(connection);
            m_in_use.Release();
            // One kept for the thread that gave it back is not announced to
            // the first waiter while that one watches: it watches on while
            // the connection keeps coming back. One that sleeps is still
            // woken, should the keeper not come back for it.
            if (where != KxTurnQueue::return_t::kept)
                AnnounceReady();
            else if (m_turns.FirstWatching())
                m_kept_returns.fetch_add(1, std::memory_order_release);
            else
                m_event.Set(kEventConnectionReady);
            // Watched from now on, or, when its reply disarmed it, once the
            // maintainer's bounded poll ends; only an end of use the
            // maintainer must wait for calls for a new pass.
            new_pass = m_idle_watch < 0 || !connection->IsNontouch();
        }
        if (new_pass)
            SetCtl(kCtlReleased);
    } catch (const std::exception& e) {
        KX_IPC_ERROR("can`t release " << connection->AsString() << ": " << e.what());
        CloseConnection(connection);
    }
}

void KxPersistentPoolManager::CloseConnection(boost::shared_ptr<KxIPC> connection)
{
    // Checked before the base call so that only a real connection is counted.
    const bool present = static_cast<bool>(connection);
    KxSessionPoolManager::CloseConnection(connection);
    try {
        if (GetSettingsCopy().IsStat() && present) {
            boost::unique_lock<boost::mutex> lock(m_stat_mutex);
            ++m_stat.closed;
        }
        // Sent whether or not statistics are on, so the maintainer rebuilds its poll list without
        // the closed connection.
        SetCtl(kCtlClosed);
    } catch (const std::exception& e) {
        KX_IPC_ERROR("can`t notify a manager about closing a connection: " << e.what());
    }
}

void KxPersistentPoolManager::_DeletePools()
{
    {
        boost::unique_lock<boost::mutex> lock(m_ready_mutex);
        // Unwatched before Closer closes them, while their handles still match. Donors need no
        // unwatching: only ready connections are ever passed to WatchIdle.
        for (const boost::shared_ptr<KxIPC>& connection : m_ready)
            UnwatchClosing(connection);
        std::for_each(m_ready.begin(), m_ready.end(), Closer());
        m_ready.clear();
    }
    boost::unique_lock<boost::mutex> lock(m_donor_mutex);
    std::for_each(m_donor.begin(), m_donor.end(), Closer());
    m_donor.clear();
}

// Donors go first. Example: n=5 with 3 donors deletes all 3 donors, then up to 2 ready
// connections.
void KxPersistentPoolManager::_DeleteInactiveConnections(unsigned n)
{
    size_t d;
    {
        boost::unique_lock<boost::mutex> lock(m_donor_mutex);
        d = std::min<size_t>(n, m_donor.size());
        _DeleteFromPool(m_donor, d);
    }
    if (d < n) {
        boost::unique_lock<boost::mutex> lock(m_ready_mutex);
        _DeleteFromPool(m_ready, std::min<size_t>(n - d, m_ready.size()));
    }
}

void KxPersistentPoolManager::DumpStat(std::ofstream& stream, int period)
{
    boost::unique_lock<boost::mutex> lock(m_stat_mutex);
    m_stat.Print(stream, period);
    // Reset after printing, so each period reports only its own closes.
    m_stat.closed = 0;
}

// Each pass builds a poll list with the control pipe at index 0, then the epoll set or every ready
// connection (n entries in all), then any donors. The wait starts infinite and may be lowered by
// the expiry hook and by RearmIdle. For example, a rearm answer of 71 ms on an infinite timeout
// polls for 71 ms.
void KxPersistentPoolManager::Maintain()
{
    for (;;) {
        _MaintainPools();
        boost::shared_ptr<kavex::base::KxControl> control = GetControl();
        if (!control)
            throw KxThreadCanceled("KxPersistentPoolManager::Maintain");
        KxEventList list;
        AddEvent(control->ReadHandle(), POLLIN | POLLHUP, list, 0);
        KxTimeout timeout = kavex::base::kTimeoutInfinite;
        {
            boost::unique_lock<boost::mutex> lock(m_ready_mutex);
            // Expiry first, so that a connection closed by it is not polled.
            CorrectEstablishedTimeout_(timeout);
            if (m_idle_watch >= 0) {
                const int rearm_ms = RearmIdle();
                if (rearm_ms >= 0) {
                    const KxTimeout rearm(rearm_ms, KxTimeout::Milliseconds);
                    if (rearm < timeout)
                        timeout = rearm;
                }
                // Polled even while no connection is idle: one given back
                // meanwhile is watched without waking this thread.
                AddEvent(m_idle_watch, POLLIN, list, 0);
            } else {
                AddEvents(m_ready, POLLIN | POLLHUP, list);
            }
        }
        const size_t n = list.size();
        const bool has_donors = _AddDonorPool(list);
        size_t index;
        try {
            index = SelectReady(list, timeout.as_duration());
        } catch (const std::exception& e) {
            KX_IPC_WARN("Maintain: polling exception - " << e.what());
            // A polling failure only skips to a fresh pass with a rebuilt list.
            continue;
        }
        if (index == kNothingReady) {
            CheckTimeout_();
            continue;
        }
        if (index == 0) {
            unsigned int code;
            try {
                // A hung-up control pipe is treated as broken: Maintain returns, and the
                // maintainer thread ends without restarting.
                if (list[0].revents & POLLHUP)
                    throw kavex::base::KxException("Maintain: hung up");
                code = control->GetCtl();
            } catch (const KxThreadCanceled&) {
                throw;
            } catch (const std::exception& e) {
                KX_IPC_FATAL("Maintain: control is broken - " << e.what());
                return;
            } catch (...) {
                KX_IPC_FATAL("Maintain: control is down");
                return;
            }
            KX_IPC_DEBUG("Maintain: got control command -> 0x" << std::hex << code);
            // Stop leaves as a cancellation. Every other known code exists only to wake the loop,
            // whose next pass rebuilds the list.
            if (code == kCtlStop)
                throw KxThreadCanceled("KxPersistentPoolManager::Maintain");
            if (code != kCtlWakeUp && code != kCtlReleased && code != kCtlClosed)
                KX_IPC_ERROR("Maintain: unknown control command -> " << code);
            continue;
        }
        // With the watch set, index 1 can only be the epoll descriptor, which may carry events for
        // several connections at once.
        if (index < n) {
            if (m_idle_watch >= 0)
                ProcessIdleWatch();
            else
                _ProcessEstablishedPool(list[index]);
            continue;
        }
        if (has_donors)
            _ProcessDonorPool(list[index]);
        else
            KX_IPC_ERROR("Maintain: poller return position behind a waitlist");
    }
}

void KxPersistentPoolManager::IncSleepNum()
{
    boost::unique_lock<boost::mutex> lock(m_sleep_mutex);
    ++m_sleep_num;
}

void KxPersistentPoolManager::DecSleepNum()
{
    boost::unique_lock<boost::mutex> lock(m_sleep_mutex);
    --m_sleep_num;
    // Wakes WakeUpAll, which waits for m_sleep_num to reach zero.
    m_sleep_cond.notify_one();
}

// A cancellation request for this thread is consumed: its id is removed from the list and
// acknowledged to _Cancel's wait, then the thread unwinds.
void KxPersistentPoolManager::CheckCancelAndExitIfNeed()
{
    const unsigned long me = SelfId();
    boost::unique_lock<boost::mutex> lock(m_cancel_mutex);
    if (std::find(m_cancel.begin(), m_cancel.end(), me) == m_cancel.end())
        return;
    KX_IPC_DEBUG("CheckCancelAndExitIfNeed - find request for my cancel");
    m_cancel.remove(me);
    m_ack.Set(kEventCancelAck);
    throw KxThreadCanceled("PP-Manager::GetReady");
}

// Returns at once after ReleaseWaiters has closed the gate. Otherwise the caller's lock is
// released around each wait and retaken after it. Cancel events for any thread loop back, and the
// next round's check catches one meant for this thread. The sleeper count is decremented on every
// exit, thrown or not.
bool KxPersistentPoolManager::Sleep_(const KxDeadline& deadline, boost::unique_lock<boost::mutex>& lock)
{
    KX_IPC_DEBUG("KxPersistentPoolManager::Sleep: " << deadline.AsString());
    {
        boost::unique_lock<boost::mutex> sleep(m_sleep_mutex);
        if (m_sleep_closed)
            return true;
        ++m_sleep_num;
    }
    try {
        for (;;) {
            CheckCancelAndExitIfNeed();
            lock.unlock();
            const KxEventItem item = m_event.TimedWait(m_sleep_ids, deadline);
            lock.lock();
            if (item.first == kEventCancelThreadCode) {
                KX_IPC_DEBUG("KxPersistentPoolManager::Sleep - got event for a cancelation of " << PayloadId(item)
                                                                                                << " thread");
                continue;
            }
            KX_IPC_DEBUG("KxPersistentPoolManager::Sleep(): go out with signal " << item.first);
            break;
        }
    } catch (...) {
        DecSleepNum();
        throw;
    }
    DecSleepNum();
    return true;
}

bool KxPersistentPoolManager::WakeUpAll()
{
    boost::unique_lock<boost::mutex> lock(m_sleep_mutex);
    KX_IPC_DEBUG("WakeUpAll: num of sleeping threads = " << m_sleep_num);
    // The sleep mutex stays held across the base wake-up; wait() releases it so sleepers can
    // decrement the count.
    KxSessionPoolManager::WakeUpAll();
    while (m_sleep_num != 0) {
        m_sleep_cond.wait(lock);
        KX_IPC_DEBUG("WakeUpAll: some thread wake up: check it (m_sleep_num=" << m_sleep_num << ")");
    }
    return true;
}

bool KxPersistentPoolManager::_Cancel(unsigned long id)
{
    // Zero names no thread and counts as done.
    if (id == 0)
        return true;
    {
        boost::unique_lock<boost::mutex> lock(m_cancel_mutex);
        m_cancel.push_front(id);
        // Broadcast under the cancel mutex, so the id is in the list before any thread can see its
        // event.
        m_event.Broadcast(KxEventItem(kEventCancelThreadCode, boost::any(id)));
    }
    {
        // Threads waiting for their turn do not wait on the event.
        boost::unique_lock<boost::mutex> lock(m_ready_mutex);
        m_turns.WakeAll();
    }
    KX_IPC_DEBUG("request for cancelation of the thread " << id);
    try {
        // Waits up to 3 seconds for the cancelled thread's acknowledgement. The result is whether
        // the received item carries a payload, and false on a time-out.
        const KxEventItem item = m_ack.TimedWait(m_cancel_ids, KxDeadline(KxTimeout(3, KxTimeout::Seconds)));
        return !item.second.empty();
    } catch (const KxTimedOut&) {
        KX_IPC_WARN("a request for a cancelation of the " << id << " thread is timed out");
        return false;
    }
}

// With recall needed, the wait is cut into 1-second slices as many as the timeout has whole
// seconds (at least 1), and the maintainer is woken after each slice that expires. Example: 5 s
// gives five slices, with wakes after the first four, and the fifth rethrows KxTimedOut. Without
// recall there is one wait of the whole timeout.
void KxPersistentPoolManager::_WaitReady(const KxTimeout& timeout)
{
    if (_IsShort())
        _WakeUpMaintainer();
    CheckCancelAndExitIfNeed();
    int slices = 1;
    if (IsNeedRecall())
        slices = std::max(1, timeout.AsUnit(KxTimeout::Seconds));
    KX_IPC_DEBUG("_WaitReady: num=" << slices << " is infinite=" << (timeout.IsInfinite() ? 1 : 0)
                                    << " timeout=" << timeout.AsString());
    KxEventItem item;
    for (int left = slices;;) {
        const KxDeadline deadline(IsNeedRecall() ? KxTimeout(1, KxTimeout::Seconds) : timeout);
        try {
            item = m_event.TimedWait(deadline);
            break;
        } catch (const KxTimedOut&) {
            --left;
            KX_IPC_DEBUG("_WaitReady: timeout with num=" << left);
            if (left <= 0)
                throw;
            _WakeUpMaintainer();
        }
    }
    switch (item.first) {
    case 0x103:
        KX_IPC_DEBUG("PP-Manager::GetReady - a new connection is ready");
        return;
    case 0x104:
        KX_IPC_DEBUG("PP-Manager::GetReady - one connection is closed");
        return;
    case 0x101:
        KX_IPC_DEBUG("PP-Manager::GetReady - a state is changed, recall is nessessary");
        throw kavex::base::KxNeedRecall();
    case kEventCancelThreadCode: {
        const unsigned long id = PayloadId(item);
        KX_IPC_DEBUG("PP-Manager::GetReady - got event for a cancelation of " << id << " thread");
        // A cancel meant for another thread counts as an ordinary wake-up here.
        if (id != SelfId())
            return;
        boost::unique_lock<boost::mutex> lock(m_cancel_mutex);
        m_cancel.remove(id);
        m_ack.Set(kEventCancelAck);
        throw KxThreadCanceled("PP-Manager::GetReady");
    }
    case 1:
        throw KxThreadCanceled("PP-Manager::GetReady - destroy");
    default:
        throw kavex::base::KxException("PP-Manager::GetReady got unsupported event " + std::to_string(item.first));
    }
}

} // namespace ipc
} // namespace kavex
