#ifndef KAVEX_IPC_KX_POOL_PERSISTENT_CLIENT_H
#define KAVEX_IPC_KX_POOL_PERSISTENT_CLIENT_H

#include "ipc/kx_pool_persistent.h"

namespace kavex {
namespace ipc {

// The pool behind every client session: keeps connections to the peer open
// between requests, grows by one connection per unserved request (up to the
// maximum), closes connections idle past their end of use (never below the
// minimum) and drops connections the peer closed. A client connection only
// ever carries request and reply: an idle one on which the peer sends
// anything is dropped and replaced.
class KxPersistentClientPoolManager : public KxPersistentPoolManager {
public:
    explicit KxPersistentClientPoolManager(const KxIpcFactory& factory);
    ~KxPersistentClientPoolManager() override;

    bool Open(const KxAddressList& addresses, const ConnSettings& settings, bool flag) override;
    bool Reopen(const KxAddressList& addresses, const ConnSettings& settings, bool flag) override;
    bool Cancel(unsigned long id) override;
    bool Sleep(const kavex::base::KxDeadline& deadline) override;
    boost::shared_ptr<KxIPC> GetReady(const kavex::base::KxDeadline& deadline) override;
    void CorrectConnectionsNum(unsigned n) override;

    bool _CreatePools(bool atLeastOne, bool okIfNoConnections) override;
    void _CloseConnection(boost::shared_ptr<KxIPC>& connection, bool released) override;
    unsigned _SizeBasePool() override;
    void _DeleteInactiveConnections(const KxAddressList& addresses) override;
    using KxPersistentPoolManager::_DeleteInactiveConnections;
    void _DeletePools() override;
    using KxPersistentPoolManager::DumpStat;
    void DumpStat(std::ofstream& stream, int period) override;

    void _MaintainPools() override;
    bool _AddDonorPool(KxEventList& list) override;
    void _ProcessDonorPool(const event& entry) override;
    void _ProcessEstablishedPool(const event& entry) override;
    void CheckTimeout_() override;
    void CorrectEstablishedTimeout_(kavex::base::KxTimeout& timeout) override;
    bool IsNeedRecall() override { return true; }
    bool _IsShort() override;

    virtual bool _CreateDonorPool(unsigned n, bool atLeastOne, bool okIfNoConnections);

    // Closes an idle connection whose end of use has passed. The caller holds
    // the ready lock.
    void CloseByTimeout(boost::shared_ptr<KxIPC>& connection);
    uint32_t GetTotal() const;
    uint32_t GetCurrTarget() const;
    void SetCurrTarget(uint32_t n);

    struct Stat {
        uint32_t created_on_request = 0;
        uint32_t total_created = 0;
        uint32_t largest_total = 0;
        uint64_t sum_of_totals = 0;
        uint32_t closed_by_timeout = 0;
        uint32_t largest_ready = 0;
        uint32_t largest_connecting = 0;
        uint32_t largest_in_use = 0;
    };

private:
    // Removes the connection from the ready pool (lock held by the caller
    // through `lock`), closes it and pauses, so that a misbehaving peer is
    // not hammered.
    void Drop(const boost::shared_ptr<KxIPC>& connection, boost::unique_lock<boost::mutex>& lock);
    void ExpireIdle(const kavex::base::KxTimeout* timeout_in, kavex::base::KxTimeout* timeout_out);
    // With the ready lock held: asks the maintainer for one more connection
    // when the pool may grow and no creation is under way.
    void RequestGrowth();
    // Without the ready lock: watches for a short while whether a connection
    // is handed to the first waiter's `turn` or joins the ready pool (the
    // count of those that did moves on from `seen`); false when neither.
    bool WatchForReturn(const KxTurnQueue::Turn& turn, uint64_t seen) const;
    // Takes `lock` by trying for a short while; false when it did not.
    bool SpinLock(boost::unique_lock<boost::mutex>& lock) const;
    // With the ready lock held: hands out the first idle connection.
    boost::shared_ptr<KxIPC> TakeReady();

    uint32_t m_total = 0;
    mutable boost::mutex m_total_mutex;
    uint32_t m_target = 0;
    mutable boost::mutex m_target_mutex;
    Stat m_cstat;
    boost::mutex m_cstat_mutex;
};

} // namespace ipc
} // namespace kavex

#endif
