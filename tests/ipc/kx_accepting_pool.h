#ifndef KAVEX_TESTS_IPC_KX_ACCEPTING_POOL_H
#define KAVEX_TESTS_IPC_KX_ACCEPTING_POOL_H

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_pool_utility.h"
#include "ipc/kx_session_pool_manager.h"
#include "utils/kx_exception.h"

// The pool of accepted connections a server built on the library gives its
// server session: it listens on the session's address and hands out a
// connection on which a peer is about to send a request: one just accepted,
// or a served one whose peer has sent again. A peer that hangs up while its
// connection is idle is dropped quietly. Cancel(thread) ends that thread's
// wait for a connection, now or at its next one, with KxThreadCanceled;
// closing the pool ends every wait.
class KxAcceptingPool : public kavex::ipc::KxSessionPoolManager {
public:
    KxAcceptingPool() : KxSessionPoolManager(*kavex::ipc::KxIpcFactorySingleton::instance())
    {
        // Accept only runs once the listening socket polled readable; a
        // peer that gave up meanwhile costs one short wait, then we poll again.
        m_accept_timeout = kavex::base::KxTimeout(1, kavex::base::KxTimeout::Seconds);
    }
    ~KxAcceptingPool() override { _DeletePools(); }

    static unsigned long Self() { return static_cast<unsigned long>(pthread_self()); }

    // What the test looks at.
    std::atomic<int> cancels{0};
    std::atomic<int> closed{0};
    std::atomic<int> waiting{0};
    std::atomic<int> handed_out{0};

    bool _CreatePools(bool, bool) override
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        m_closed = false;
        for (const std::string& spec : GetAddresses()) {
            boost::shared_ptr<kavex::ipc::KxIPC> listening = m_factory.CreateIPC(spec, "");
            if (!listening)
                return false;
            listening->SetServerRole(true);
            if (!listening->Create())
                return false;
            listening->Listen(GetListenBacklog());
            m_listening.push_back(listening);
        }
        return !m_listening.empty();
    }
    void _DeletePools() override
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        m_closed = true;
        // No descriptor is closed under a thread that still polls it.
        WakeLocked();
        while (waiting > 0)
            m_gone.wait(lock);
        for (auto& c : m_listening)
            c->Close();
        for (auto& c : m_idle)
            c->Close();
        m_listening.clear();
        m_idle.clear();
        WakeLocked();
    }
    unsigned _SizeBasePool() override { return 0; }
    using KxSessionPoolManager::DumpStat;
    void DumpStat(std::ofstream&, int) override {}
    bool RunMaintainer() override { return true; }
    bool StopMaintainer() override { return true; }

    bool Suspend() override
    {
        {
            boost::unique_lock<boost::mutex> lock(m_mutex);
            m_suspended = true;
        }
        return KxSessionPoolManager::Suspend();
    }
    bool Resume() override
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        m_suspended = false;
        WakeLocked();
        lock.unlock();
        return KxSessionPoolManager::Resume();
    }
    bool WakeUpAll() override
    {
        {
            boost::unique_lock<boost::mutex> lock(m_mutex);
            WakeLocked();
        }
        return KxSessionPoolManager::WakeUpAll();
    }

    // The request is taken: the thread comes back from its wait now, or from
    // its next one when it is serving a request at the moment.
    bool Cancel(unsigned long id) override
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        ++cancels;
        m_cancel.insert(id);
        WakeLocked();
        return true;
    }

    // Waits, while the pool is suspended, for a change of state.
    bool Sleep(const kavex::base::KxDeadline& deadline) override
    {
        Waiter waiter(*this);
        for (;;) {
            {
                boost::unique_lock<boost::mutex> lock(m_mutex);
                CheckCancelLocked();
                if (!m_suspended || m_closed)
                    return true;
            }
            std::vector<pollfd> fds{pollfd{waiter.fds[0], POLLIN, 0}};
            Poll(fds, deadline);
            waiter.Drain();
        }
    }

    boost::shared_ptr<kavex::ipc::KxIPC> GetReady(const kavex::base::KxDeadline& deadline) override
    {
        Waiter waiter(*this);
        for (;;) {
            std::vector<pollfd> fds{pollfd{waiter.fds[0], POLLIN, 0}};
            std::vector<boost::shared_ptr<kavex::ipc::KxIPC>> watched;
            {
                boost::unique_lock<boost::mutex> lock(m_mutex);
                CheckCancelLocked();
                if (m_closed)
                    throw kavex::base::KxThreadCanceled("AcceptingPool::GetReady - closed");
                for (auto& c : m_listening) {
                    fds.push_back(pollfd{c->GetFileHandle(), POLLIN, 0});
                    watched.push_back(c);
                }
                for (auto& c : m_idle) {
                    fds.push_back(pollfd{c->GetFileHandle(), POLLIN, 0});
                    watched.push_back(c);
                }
            }
            Poll(fds, deadline);
            waiter.Drain();
            {
                boost::unique_lock<boost::mutex> lock(m_mutex);
                if (m_closed || m_cancel.count(Self()))
                    continue; // said at the top of the loop
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                boost::shared_ptr<kavex::ipc::KxIPC> c = watched[i - 1];
                if (c->IsListening()) {
                    try {
                        boost::shared_ptr<kavex::ipc::KxIPC> accepted =
                            kavex::ipc::KxPoolUtility::CreateServerConnection(this, c);
                        ++handed_out;
                        return accepted;
                    } catch (const kavex::base::KxTimedOut&) {
                        continue; // another thread took it
                    }
                }
                boost::unique_lock<boost::mutex> lock(m_mutex);
                auto found = std::find(m_idle.begin(), m_idle.end(), c);
                if (found == m_idle.end())
                    continue; // another thread took it
                m_idle.erase(found);
                lock.unlock();
                char byte;
                if (recv(c->GetFileHandle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                    c->Close(); // the peer left between two requests
                    continue;
                }
                ++handed_out;
                return c;
            }
        }
    }

    void Release(boost::shared_ptr<kavex::ipc::KxIPC> connection) override
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        if (m_closed) {
            connection->Close();
            return;
        }
        m_idle.push_back(connection);
        WakeLocked();
    }

    void CloseConnection(boost::shared_ptr<kavex::ipc::KxIPC> connection) override
    {
        ++closed;
        if (connection)
            connection->Close();
    }

private:
    // One wake-up pipe per waiting thread: a wake-up is never taken by
    // another waiter.
    struct Waiter {
        explicit Waiter(KxAcceptingPool& p) : pool(p)
        {
            if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
                throw kavex::base::KxSystemError("AcceptingPool::Waiter", errno);
            boost::unique_lock<boost::mutex> lock(pool.m_mutex);
            pool.m_waiters.insert(fds[1]);
            ++pool.waiting;
        }
        ~Waiter()
        {
            {
                boost::unique_lock<boost::mutex> lock(pool.m_mutex);
                pool.m_waiters.erase(fds[1]);
                --pool.waiting;
                pool.m_gone.notify_all();
            }
            close(fds[0]);
            close(fds[1]);
        }
        void Drain() const
        {
            char buf[64];
            while (read(fds[0], buf, sizeof buf) > 0) {
            }
        }
        KxAcceptingPool& pool;
        int fds[2];
    };

    void WakeLocked()
    {
        for (int fd : m_waiters) {
            const char byte = 1;
            if (write(fd, &byte, 1) < 0) {
                // A full pipe already holds a wake-up.
            }
        }
    }

    void CheckCancelLocked()
    {
        if (m_cancel.erase(Self()))
            throw kavex::base::KxThreadCanceled("AcceptingPool - canceled");
    }

    static void Poll(std::vector<pollfd>& fds, const kavex::base::KxDeadline& deadline)
    {
        int ms = -1;
        if (!deadline.IsInfinite())
            ms = std::max(0, deadline.AsTimeout().AsUnit(kavex::base::KxTimeout::Milliseconds));
        int n;
        do {
            n = poll(fds.data(), fds.size(), ms);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            throw kavex::base::KxSystemError("AcceptingPool::poll", errno);
        if (n == 0)
            throw kavex::base::KxTimedOut("AcceptingPool::GetReady", deadline);
    }

    boost::mutex m_mutex;
    boost::condition_variable m_gone;
    bool m_closed = false;
    bool m_suspended = false;
    std::vector<boost::shared_ptr<kavex::ipc::KxIPC>> m_listening;
    std::list<boost::shared_ptr<kavex::ipc::KxIPC>> m_idle;
    std::set<unsigned long> m_cancel;
    std::set<int> m_waiters;
};

#endif
