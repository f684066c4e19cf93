#ifndef KAVEX_IPC_KX_SERVER_SESSION_H
#define KAVEX_IPC_KX_SERVER_SESSION_H

#include <cstdint>
#include <map>

#include "ipc/kx_server_protocol.h"
#include "ipc/kx_session.h"

namespace kavex {
namespace ipc {

// What a server built on the library serves requests through.
class KxIfServerSession : public virtual KxIfSession {
public:
    virtual bool Register(KxServerProtocol* message) = 0;
    virtual bool Deregister(KxServerProtocol* message) = 0;
    virtual bool Stop(unsigned long thread) = 0;
};

// A session that serves registered server messages on the connections its
// pool hands out (connections on which a peer is about to send a request).
// The registered messages stay their owner's; registration belongs before
// serving starts and after it ends, the table has no lock.
class KxServerSession : public virtual KxIfServerSession, public KxSession {
public:
    explicit KxServerSession(KxIfPoolManager* pool);
    ~KxServerSession() override;

    bool Register(KxServerProtocol* message) override;
    bool Deregister(KxServerProtocol* message) override;
    bool Stop(unsigned long thread) override;
    virtual void SetServerTimeout(const kavex::base::KxTimeout& timeout);
    bool _Execute(KxProtocol* message, boost::shared_ptr<KxIPC> connection,
                  const kavex::base::KxDeadline& deadline) override;
    void _CheckProtoCondition(KxProtocol* message) override;
    kavex::base::KxTimeout GetExecuteTimeout_() const override;
    void ProcessTimeoutEvent(kavex::base::KxTimedOut& e) const override;
    kavex::base::KxTimeout GetConnectTimeout() const override;

private:
    std::map<uint32_t, KxServerProtocol*> m_protocols;
    kavex::base::KxTimeout m_server_timeout;
};

} // namespace ipc
} // namespace kavex

#endif
