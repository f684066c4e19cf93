#ifndef KAVEX_IPC_KX_CLIENT_SESSION_H
#define KAVEX_IPC_KX_CLIENT_SESSION_H

#include "ipc/kx_session.h"

namespace kavex {
namespace ipc {

// A session that executes client messages against a peer.
class KxClientSession : public virtual KxIfClientSession, public KxSession, public IfCorrectConnections {
public:
    explicit KxClientSession(KxIfPoolManager* pool);
    ~KxClientSession() override;

    using KxSession::Open;
    bool Open(const std::string& spec, const ConnSettings& settings) override;
    void CorrectConnectionsNum(unsigned n) override;
    bool _Execute(KxProtocol* protocol, boost::shared_ptr<KxIPC> connection,
                  const kavex::base::KxDeadline& deadline) override;
    void _CheckProtoCondition(KxProtocol* protocol) override;
    kavex::base::KxTimeout GetExecuteTimeout_() const override;
    void ProcessTimeoutEvent(kavex::base::KxTimedOut& e) const override;
    kavex::base::KxTimeout GetConnectTimeout() const override;

private:
    kavex::base::KxTimeout m_connect_timeout;
};

// A new client session over a persistent pool, in the Initial state; the
// caller owns it.
KxClientSession* CreatePersistentClientSession();

} // namespace ipc
} // namespace kavex

#endif
