#ifndef KAVEX_IPC_KX_POOL_PERSISTENT_H
#define KAVEX_IPC_KX_POOL_PERSISTENT_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "ipc/kx_ready.h"
#include "ipc/kx_session_pool_manager.h"
#include "ipc/kx_turn_queue.h"
#include "utils/kx_control.h"

namespace kavex {
namespace ipc {

// Anything a maintainer thread can serve.
class KxIfMaintainedPool {
public:
    virtual void Maintain() = 0;
    virtual ~KxIfMaintainedPool() {}
};

// The thread that runs a pool's maintainer loop. A cancellation ends it; any
// other failure is logged and the loop starts again after a short pause, so
// that the pool is never left without its maintainer.
class KxMaintainThread : private boost::noncopyable {
public:
    KxMaintainThread(KxIfMaintainedPool* pool, const std::string& name);
    virtual ~KxMaintainThread();
    virtual void operator()();

private:
    KxIfMaintainedPool* m_pool;
    boost::thread m_thread;
    std::string m_name;
};

// Closes a connection that is there.
struct Closer {
    void operator()(boost::shared_ptr<KxIPC>& connection) const
    {
        if (connection)
            connection->Close();
    }
};

// Keeps connections open between calls: a ready pool of idle established
// connections, a donor pool of connections being established, and one
// maintainer thread that sleeps in a single poll() over its control pipe,
// the idle connections and the donors. Other threads change the pools under
// their locks and send a control code; the maintainer rebuilds its poll list
// on every pass.
//
// The idle connections are watched through one epoll set that stands in the
// poll list for all of them. A connection joins the set once, when it first
// becomes idle, and leaves it when it is closed; each registration reports
// one event and is then disarmed until the maintainer arms it again. So a
// connection changes hands without a system call: the first reply to its
// user disarms it (one wake of the maintainer, which leaves it so), and the
// maintainer arms it again on a pass that finds it idle. While a watched
// connection is disarmed the maintainer bounds its poll, so that an idle one
// is watched again a tenth of a second after it was disarmed; once all are
// armed it waits without a time-out. Only a connection that can expire still
// sends a control code when it is given back, so that its end of use bounds
// the next poll.
class KxPersistentPoolManager : public KxSessionPoolManager, public KxIfMaintainedPool {
public:
    explicit KxPersistentPoolManager(const KxIpcFactory& factory);
    ~KxPersistentPoolManager() override;

    bool Resume() override;
    bool WakeUpAll() override;
    bool RunMaintainer() override;
    bool StopMaintainer() override;
    void Release(boost::shared_ptr<KxIPC> connection) override;
    void CloseConnection(boost::shared_ptr<KxIPC> connection) override;
    void _AddAddresses(KxAddressList& addresses) override;
    void _DeletePools() override;
    void _DeleteInactiveConnections(unsigned n) override;
    using KxSessionPoolManager::_DeleteInactiveConnections;
    void _WakeUpMaintainer() override;
    using KxSessionPoolManager::DumpStat;
    void DumpStat(std::ofstream& stream, int period) override;

    void Maintain() override;
    virtual bool Sleep_(const kavex::base::KxDeadline& deadline, boost::unique_lock<boost::mutex>& lock);
    virtual void _WaitReady(const kavex::base::KxTimeout& timeout);
    virtual bool _Cancel(unsigned long id);
    virtual void _MaintainPools() = 0;
    virtual bool _AddDonorPool(KxEventList& list) = 0;
    virtual void _ProcessDonorPool(const event& entry) = 0;
    virtual void _ProcessEstablishedPool(const event& entry) = 0;
    virtual void CheckTimeout_() {}
    virtual void CorrectEstablishedTimeout_(kavex::base::KxTimeout&) {}
    virtual bool IsNeedRecall() = 0;
    // The pool has fewer connections than it aims at: a thread that waits
    // for one wakes the maintainer, which makes them. Otherwise a waiter
    // only waits for a connection to come back.
    virtual bool _IsShort() { return true; }

    void CheckCancelAndExitIfNeed();
    // Watches a connection that has become idle: it joins the watch set if
    // it is not there yet. A disarmed one is armed again only by the
    // maintainer's passes, which give the time of the pass, and only once it
    // has been disarmed for a tenth of a second: a connection in steady use
    // then costs the maintainer a few wakes a second, not one per request.
    // The ready lock is held.
    void WatchIdle(const boost::shared_ptr<KxIPC>& connection,
                   const std::chrono::steady_clock::time_point* pass = nullptr);
    // Takes a connection out of the watch set before it is closed, so that
    // its descriptor's number can be reused at once.
    void UnwatchClosing(const boost::shared_ptr<KxIPC>& connection);
    void _CloseConnection(boost::shared_ptr<KxIPC>& connection, bool released) override;
    void IncSleepNum();
    void DecSleepNum();

    static const std::set<unsigned int> m_sleep_ids;
    static const std::set<unsigned int> m_cancel_ids;

    struct Stat {
        int32_t closed = 0;
        void Print(std::ofstream& stream, int period) const;
    };

protected:
    // Stops and joins the maintainer, if one runs. Derived pools call it
    // first thing in their destructor: the maintainer calls their hooks.
    void StopKeeper();
    // With the ready lock held, after a connection joined the ready pool:
    // tells the threads waiting for one.
    void AnnounceReady();
    // Releases every thread that waits for a connection (in m_turns, the
    // first one through the wake-up event) or sleeps in Sleep_, and returns
    // once all have left: the wake-up event itself is destroyed last of all,
    // and a thread it released then would take locks that are gone. Derived
    // pools call it first thing in their destructor: the waiters are in
    // their code.
    void ReleaseWaiters();
    boost::shared_ptr<kavex::base::KxControl> GetControl() const;
    void SetCtl(unsigned int code);

    std::string m_name;
    kavex::base::KxMultiEvent m_ack;
    KxPool m_ready;
    boost::mutex m_ready_mutex;
    // The threads waiting for a ready connection, under the ready lock.
    KxTurnQueue m_turns;
    // Connections that joined the ready pool so far, changed under the
    // ready lock: the first waiter watches it for a short while before it
    // sleeps on the event.
    std::atomic<uint64_t> m_ready_added{0};
    // Connections given back and kept by the thread that gave them back
    // while the first waiter watched (see KxTurnQueue): each one extends
    // that watch.
    std::atomic<uint64_t> m_kept_returns{0};
    KxPool m_donor;
    boost::mutex m_donor_mutex;
    std::list<unsigned long> m_cancel;
    boost::mutex m_cancel_mutex;
    boost::mutex m_sleep_mutex;
    boost::condition_variable_any m_sleep_cond;
    int32_t m_sleep_num = 0;
    // The pool is going away: Sleep_ returns at once. Under the sleep mutex.
    bool m_sleep_closed = false;
    boost::mutex m_stat_mutex;
    Stat m_stat;

private:
    // Takes the events the watch set reports, leaves their connections
    // disarmed, and hands those that are idle to _ProcessEstablishedPool.
    void ProcessIdleWatch();
    // Arms the idle connections again that are due, and drops the entries
    // of connections that are gone. Answers how long, in milliseconds, the
    // maintainer may wait before the next pass has one to arm (an idle one,
    // or one in use that may be idle by then); -1 when all are armed.
    int RearmIdle();

    struct Watched {
        boost::weak_ptr<KxIPC> connection;
        bool armed = false;
        std::chrono::steady_clock::time_point disarmed_at;
    };

    // The epoll set of idle connections; -1 when none could be made, and
    // then every idle connection has its own entry in the poll list.
    int m_idle_watch = -1;
    // The connections in the set, by descriptor. Taken after the ready lock
    // when both are held: connections are closed with and without it.
    std::map<int, Watched> m_watched;
    boost::mutex m_watch_mutex;
    std::unique_ptr<KxMaintainThread> m_keeper;
    boost::shared_ptr<kavex::base::KxControl> m_keeper_ctl;
    mutable boost::mutex m_ctl_mutex;
};

} // namespace ipc
} // namespace kavex

#endif
