#ifndef KAVEX_IPC_KX_SESSION_POOL_MANAGER_H
#define KAVEX_IPC_KX_SESSION_POOL_MANAGER_H

#include <ctime>
#include <fstream>
#include <list>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "ipc/kx_pool_manager.h"
#include "utils/kx_event.h"
#include "utils/kx_ref_counter.h"
#include "utils/kx_timeout.h"

namespace kavex {
namespace ipc {

class KxIpcFactory;

typedef std::list<boost::shared_ptr<KxIPC>> KxPool;

// Codes on a pool's wake-up event and on its acknowledge event.
extern const kavex::base::KxEventItem kEventStateChanged;     // 0x101
extern const kavex::base::KxEventItem kEventConnectionReady;  // 0x103
extern const kavex::base::KxEventItem kEventConnectionClosed; // 0x104
extern const kavex::base::KxEventItem kEventCancelAck;        // 0x106
const unsigned int kEventCancelThreadCode = 0x105;

// Control codes for a pool's maintainer thread.
const unsigned int kCtlStop = 0x101;
const unsigned int kCtlWakeUp = 0x102;
const unsigned int kCtlReleased = 0x10a;
const unsigned int kCtlClosed = 0x10b;

// What every pool shares: addresses, settings, the connect time-out (from
// KX_CONNECT_TIMEOUT), the wake-up event, the count of connections handed
// out, the suspend and stop marks and the statistics dump.
class KxSessionPoolManager : public KxIfSessionPoolManager {
public:
    explicit KxSessionPoolManager(const KxIpcFactory& factory);
    ~KxSessionPoolManager() override;

    bool Open(const KxAddressList& addresses, const ConnSettings& settings, bool flag) override;
    bool Reopen(const KxAddressList& addresses, const ConnSettings& settings, bool flag) override;
    bool Close() override;
    bool Suspend() override;
    bool Resume() override;
    bool WakeUpAll() override;
    std::string GetAddressesAsString() const override;
    void CloseConnection(boost::shared_ptr<KxIPC> connection) override;
    void CorrectConnectionsNum(unsigned) override {}
    const ConnSettings& GetConnSettings() const override;
    void DumpStat(const std::string& file) override;

    virtual bool _CreatePools(bool flag, bool flag2) = 0;
    virtual void _CloseConnection(boost::shared_ptr<KxIPC>& connection, bool released);
    virtual void _AddAddresses(KxAddressList&) {}
    virtual void _DeleteFromPool(KxPool& pool, const KxAddressList& addresses, bool local);
    virtual void _DeleteFromPool(KxPool& pool, size_t n);
    virtual void _DeletePools() {}
    virtual unsigned _SizeBasePool() = 0;
    virtual void _DeleteInactiveConnections(const KxAddressList&) {}
    virtual void _DeleteInactiveConnections(unsigned) {}
    virtual void _WakeUpMaintainer() {}
    virtual void SetStop();
    virtual void DumpStat(std::ofstream& stream, int period) = 0;

    // Blocks while the pool is suspended; throws KxThreadCanceled once the
    // pool is stopped.
    void Pause();
    void UpdateSettings(const ConnSettings& settings);
    uint32_t GetMinIpc() const;
    // The settings and addresses as they are now, taken under their lock:
    // Reopen may change them while the maintainer works.
    ConnSettings GetSettingsCopy() const;
    KxAddressList GetAddresses() const;
    const KxIpcFactory& GetFactory() const { return m_factory; }
    const kavex::base::KxTimeout& GetConnectTimeout() const { return m_connect_timeout; }
    int GetConnectAttempts() const { return m_connect_attempts; }
    int GetListenBacklog() const { return m_listen_backlog; }
    const kavex::base::KxTimeout& GetAcceptTimeout() const { return m_accept_timeout; }
    KxIfConnectionHandler* GetHandler() const { return m_handler; }

protected:
    const KxIpcFactory& m_factory;
    kavex::base::KxTimeout m_connect_timeout;
    int32_t m_connect_attempts = 1;
    int32_t m_listen_backlog = 64;
    kavex::base::KxTimeout m_accept_timeout;
    kavex::base::KxRefCounter m_in_use;
    kavex::base::KxMultiEvent m_event;

private:
    KxAddressList m_addresses;
    mutable boost::mutex m_addresses_mutex;
    boost::mutex m_mutex;
    boost::condition_variable_any m_cond;
    bool m_suspended = false;
    bool m_stopped = false;
    ConnSettings m_settings;
    time_t m_last_dump = 0;
};

namespace kxstat {
// Writes the statistics header and answers the period in seconds.
int PrintHeader(std::ostream& stream, time_t start);
} // namespace kxstat

} // namespace ipc
} // namespace kavex

#endif
