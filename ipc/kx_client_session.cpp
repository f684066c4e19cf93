/*
 * A session whose _Execute hands each message to ExecuteClientExchange, taking the connection's
 * idle time from the pool's settings.
 */
#include "ipc/kx_client_session.h"

#include "ipc/kx_client_exchange.h"
#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_pool_persistent_client.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

KxClientSession::KxClientSession(KxIfPoolManager* pool) : KxSession(pool) {}

KxClientSession::~KxClientSession() { _Shutdown(); }

bool KxClientSession::Open(const std::string& spec, const ConnSettings& settings)
{
    return KxSession::Open(spec, settings);
}

void KxClientSession::CorrectConnectionsNum(unsigned n)
{
    // Without a pool the correction is dropped.
    if (m_pool)
        m_pool->CorrectConnectionsNum(n);
}

bool KxClientSession::_Execute(KxProtocol* protocol, boost::shared_ptr<KxIPC> connection,
                               const kavex::base::KxDeadline& deadline)
{
    KxSessionPoolManager* pool = dynamic_cast<KxSessionPoolManager*>(m_pool);
    // A KxSessionPoolManager gives a copy of its current settings; any other pool gives its
    // connection settings. The seconds are cast to unsigned.
    const int64_t freetime = pool ? pool->GetSettingsCopy().GetFreetime() : m_pool->GetConnSettings().GetFreetime();
    return ExecuteClientExchange(protocol, connection, deadline, static_cast<unsigned>(freetime));
}

void KxClientSession::_CheckProtoCondition(KxProtocol* protocol)
{
    // A null message is logged and refused with KxParameterError.
    if (!protocol) {
        KX_IPC_ERROR("C-Session::process - a null pointer to a protocol");
        throw kavex::base::KxParameterError("ClientSession::process", "theProto");
    }
}

// Executions get an infinite time-out at session level.
kavex::base::KxTimeout KxClientSession::GetExecuteTimeout_() const { return kavex::base::kTimeoutInfinite; }

// Timeouts are not absorbed: a copy of the exception is thrown on.
void KxClientSession::ProcessTimeoutEvent(kavex::base::KxTimedOut& e) const { throw kavex::base::KxTimedOut(e); }

kavex::base::KxTimeout KxClientSession::GetConnectTimeout() const { return m_connect_timeout; }

KxClientSession* CreatePersistentClientSession()
{
    return new KxClientSession(new KxPersistentClientPoolManager(*KxIpcFactorySingleton::instance()));
}

} // namespace ipc
} // namespace kavex
