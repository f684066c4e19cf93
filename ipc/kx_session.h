#ifndef KAVEX_IPC_KX_SESSION_H
#define KAVEX_IPC_KX_SESSION_H

#include <string>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "ipc/kx_pool_manager.h"
#include "ipc/kx_protocol.h"
#include "utils/kx_exception.h"
#include "utils/kx_ref_counter.h"

namespace kavex {
namespace ipc {

class KxSessionState;

// What the program executes messages through.
class KxIfSession {
public:
    virtual ~KxIfSession() {}
    virtual bool Open(const std::string& spec, const ConnSettings& settings) = 0;
    virtual bool Open(const KxAddressList& list, const ConnSettings& settings, KxAddressList* resolved) = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool Close() = 0;
    virtual bool Execute(KxProtocol* protocol, const kavex::base::KxDeadline& deadline) = 0;
    virtual void DumpStat(const std::string& file) = 0;
    virtual void _Release(boost::shared_ptr<KxIPC> connection) = 0;
    virtual bool _Execute(KxProtocol* protocol, boost::shared_ptr<KxIPC> connection,
                          const kavex::base::KxDeadline& deadline) = 0;
    virtual void _CheckProtoCondition(KxProtocol* protocol) = 0;
    virtual kavex::base::KxTimeout GetExecuteTimeout_() const = 0;
    virtual kavex::base::KxTimeout GetConnectTimeout() const = 0;
    virtual void ProcessTimeoutEvent(kavex::base::KxTimedOut& e) const = 0;
};

class KxIfClientSession : public virtual KxIfSession {};

class IfCorrectConnections {
public:
    virtual ~IfCorrectConnections() {}
    virtual void CorrectConnectionsNum(unsigned n) = 0;
};

} // namespace ipc
} // namespace kavex

namespace Connection {

class BlockingConnection {
public:
    virtual ~BlockingConnection() {}
    virtual bool Block(int) = 0;
    virtual bool Unblock() = 0;
    virtual bool InitConnections(const std::vector<std::string>&) { return false; }
};

} // namespace Connection

namespace kavex {
namespace ipc {

// A session: owns its pool manager, hands every operation to its current
// life-cycle state and counts the executions in flight, so that closing and
// destruction can wait for them.
class KxSession : public virtual KxIfSession, public Connection::BlockingConnection, private boost::noncopyable {
public:
    explicit KxSession(KxIfPoolManager* pool);
    // Closes the pool (the maintainer stops, sleeping callers wake), waits
    // until no execution is in flight, and only then deletes the pool.
    ~KxSession() override;

    bool Block(int) override;
    bool Unblock() override;
    bool InitConnections(const std::vector<std::string>&) override { return false; }
    bool Open(const std::string& spec, const ConnSettings& settings) override;
    bool Open(const KxAddressList& list, const ConnSettings& settings, KxAddressList* resolved) override;
    bool Close() override;
    bool Pause() override;
    bool Resume() override;
    bool Execute(KxProtocol* protocol, const kavex::base::KxDeadline& deadline) override;
    virtual bool Execute(KxProtocol* protocol, int seconds);
    void DumpStat(const std::string& file) override;
    virtual KxSessionState* _GetStateCopy() const;
    virtual void _SwitchState(const KxSessionState* state) const;
    void _Release(boost::shared_ptr<KxIPC> connection) override;

    // For the states: the pool (null once terminated) and its deletion.
    KxIfPoolManager* GetPoolManager() const { return m_pool; }
    void _DeletePoolManager();

protected:
    // What destruction does; the most derived session calls it first thing in
    // its own destructor, while executions in flight can still reach every
    // one of its operations.
    void _Shutdown();

    KxIfPoolManager* m_pool;

private:
    mutable const KxSessionState* m_state;
    mutable boost::mutex m_state_mutex;
    kavex::base::KxRefCounter m_executions;
    bool m_shut_down = false;
};

} // namespace ipc
} // namespace kavex

#endif
