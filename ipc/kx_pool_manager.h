/*
 * Defines the pool contract that sessions work through and the callback interface for pooled
 * connections being opened and closed. It also provides a partial pool that stores the registered
 * callback. That class inherits the contract virtually, so a pool combining it with other bases of
 * KxIfPoolManager still has a single base subobject.
 */
#ifndef KAVEX_IPC_KX_POOL_MANAGER_H
#define KAVEX_IPC_KX_POOL_MANAGER_H

#include <string>
#include <vector>
#include <boost/shared_ptr.hpp>

#include "ipc/kx_conn_settings.h"
#include "ipc/kx_ipc.h"
#include "utils/kx_time.h"

namespace kavex {
namespace ipc {

typedef std::vector<std::string> KxAddressList;

// Told about every new pooled connection (false refuses it) and about every
// pooled connection before it is closed.
class KxIfConnectionHandler {
public:
    virtual ~KxIfConnectionHandler() {}
    virtual bool OnNewConnection(boost::shared_ptr<KxIPC> connection) = 0;
    virtual void OnCloseConnection(boost::shared_ptr<KxIPC> connection) = 0;
};

// What sessions and their states ask of a connection pool.
class KxIfPoolManager {
public:
    virtual ~KxIfPoolManager() {}
    virtual bool Open(const KxAddressList& addresses, const ConnSettings& settings, bool flag) = 0;
    virtual bool Reopen(const KxAddressList& addresses, const ConnSettings& settings, bool flag) = 0;
    virtual bool Close() = 0;
    virtual bool Suspend() = 0;
    virtual bool Resume() = 0;
    virtual bool Cancel(unsigned long id) = 0;
    virtual bool Sleep(const kavex::base::KxDeadline& deadline) = 0;
    virtual bool WakeUpAll() = 0;
    virtual bool RunMaintainer() = 0;
    virtual bool StopMaintainer() = 0;
    virtual std::string GetAddressesAsString() const = 0;
    virtual boost::shared_ptr<KxIPC> GetReady(const kavex::base::KxDeadline& deadline) = 0;
    virtual void Release(boost::shared_ptr<KxIPC> connection) = 0;
    virtual void CloseConnection(boost::shared_ptr<KxIPC> connection) = 0;
    virtual const KxIfConnectionHandler* RegisterNotify(const KxIfConnectionHandler* handler) = 0;
    virtual void CorrectConnectionsNum(unsigned n) = 0;
    virtual const ConnSettings& GetConnSettings() const = 0;
    virtual void DumpStat(const std::string& file) = 0;
};

// Keeps the registered connection handler.
class KxIfSessionPoolManager : public virtual KxIfPoolManager {
public:
    // The pointer is stored without taking ownership, so the handler must outlive its registration
    // or be replaced. The call answers the handler just given, not the one it replaced, and
    // passing null clears it.
    const KxIfConnectionHandler* RegisterNotify(const KxIfConnectionHandler* handler) override
    {
        m_handler = const_cast<KxIfConnectionHandler*>(handler);
        return handler;
    }

protected:
    // Stays null until RegisterNotify is called; const is cast away when storing so the pool can
    // call the handler's non-const methods.
    KxIfConnectionHandler* m_handler = nullptr;
};

} // namespace ipc
} // namespace kavex

#endif
