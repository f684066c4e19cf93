/*
 * Serves one request per execution, using a table of server messages keyed by id and a dispatch
 * that reads the 32-bit message id from the connection. Register and Deregister fill the table.
 * _CheckProtoCondition runs in the base Execute before a connection is acquired and refuses to
 * serve when there is neither a table nor an explicit message. _Execute then reads the id, picks
 * the message and lets it build replies into fresh units. A time-out while waiting for a
 * connection becomes a thread cancellation.
 */
#include "ipc/kx_server_session.h"

#include <arpa/inet.h>
#include <memory>
#include <boost/asio/buffer.hpp>

#include "ipc/kx_ipc_error.h"
#include "ipc/kx_session_state.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

using kavex::base::KxException;
using kavex::base::KxParameterError;

KxServerSession::KxServerSession(KxIfPoolManager* pool)
    : KxSession(pool), m_server_timeout(kavex::base::kTimeoutInfinite)
{
}

KxServerSession::~KxServerSession() { _Shutdown(); }

bool KxServerSession::Register(KxServerProtocol* message)
{
    if (!message) {
        KX_IPC_WARN("S-Session::Register - a null pointer to a protocol");
        throw KxParameterError("ServerSession::Register", "theProto", "null");
    }
    const uint32_t id = static_cast<uint32_t>(message->GetID());
    // emplace keeps the first message registered for an id; a second message with the same id is
    // refused and the first stays.
    if (!m_protocols.emplace(id, message).second) {
        KX_IPC_WARN("S-Session::Register - a protocol (id=" << id << ") already has been registred");
        return false;
    }
    return true;
}

bool KxServerSession::Deregister(KxServerProtocol* message)
{
    if (!message) {
        KX_IPC_WARN("S-Session::Deregister - a null pointer to a protocol");
        throw KxParameterError("ServerSession::Deregister", "theProto", "null");
    }
    const uint32_t id = static_cast<uint32_t>(message->GetID());
    // Removal is by id, so another object with the same id removes the registered message.
    if (m_protocols.erase(id) == 0) {
        KX_IPC_WARN("S-Session::Deregister - a protocol (id=" << id << ") has not been registred");
        return false;
    }
    return true;
}

bool KxServerSession::Stop(unsigned long thread)
{
    // The copy is taken under the state lock and then used without it, so Cancel acts on the state
    // that was current at copy time.
    std::unique_ptr<KxSessionState> state(_GetStateCopy());
    return state->Cancel(this, thread);
}

void KxServerSession::SetServerTimeout(const kavex::base::KxTimeout& timeout) { m_server_timeout = timeout; }

// Bounds each exchange once a connection is held. It is infinite by default, and then Execute uses
// the caller's deadline.
kavex::base::KxTimeout KxServerSession::GetExecuteTimeout_() const { return m_server_timeout; }

// Waiting for a connection is bounded by the caller's deadline alone.
kavex::base::KxTimeout KxServerSession::GetConnectTimeout() const { return kavex::base::kTimeoutInfinite; }

// Throws in place of the time-out, so the caller of Execute sees a cancellation rather than
// KxTimedOut.
void KxServerSession::ProcessTimeoutEvent(kavex::base::KxTimedOut&) const { throw kavex::base::KxThreadCanceled(); }

void KxServerSession::_CheckProtoCondition(KxProtocol* message)
{
    // An explicit message is enough on its own; only with neither a message nor a table is there
    // nothing to serve.
    if (m_protocols.empty() && !message) {
        KX_IPC_ERROR("server: supported protocols were not been defined");
        throw KxException("server: supported protocols were not been defined");
    }
}

bool KxServerSession::_Execute(KxProtocol* message, boost::shared_ptr<KxIPC> connection,
                               const kavex::base::KxDeadline& deadline)
{
    KX_IPC_DEBUG("KxServerSession::_Execute: deadline: " << deadline.AsString());
    uint32_t received = 0;
    // The id is read from the wire unless an explicit message has id 0, which is served with no id
    // read.
    if (!message || message->GetID() != 0) {
        uint32_t wire = 0;
        try {
            // The id arrives as four bytes in network order. A peer that closes here answers
            // false, which makes Execute close the connection; other errors propagate.
            connection->Receive(boost::asio::buffer(&wire, sizeof wire), deadline.AsTimeout());
        } catch (const KxIpcErrorClosedByPeer& e) {
            KX_IPC_ERROR("error in receiving client information: " << e.what());
            return false;
        }
        // For example, the bytes 00 00 20 0F read as 0x200f.
        received = ntohl(wire);
    }
    KxServerProtocol* served = nullptr;
    if (message) {
        const uint32_t id = static_cast<uint32_t>(message->GetID());
        // An explicit message with a nonzero id must match the id the peer sent.
        if (id != 0 && id != received) {
            KX_IPC_ERROR("server: wrong protocol ID (received=" << received << ", supported=" << id << ")");
            throw KxException("server: wrong protocol ID (rcv=" + std::to_string(received) +
                              ", sup=" + std::to_string(id) + ")");
        }
        // Only a server half can build a reply, so a message that is not a KxServerProtocol is a
        // parameter error.
        served = dynamic_cast<KxServerProtocol*>(message);
        if (!served)
            throw KxParameterError("ServerSession::process", "theProto", "not a server message");
    } else {
        const auto found = m_protocols.find(received);
        if (found == m_protocols.end()) {
            KX_IPC_ERROR("server: unsupported protocol ID ->" << received);
            throw KxException("server: unsupported protocol ID -> " + std::to_string(received));
        }
        served = found->second;
    }
    // Both units come from the served message and are owned here, so they are freed on every way
    // out.
    std::unique_ptr<KxPDU> request(served->CreatePDU());
    std::unique_ptr<KxPDU> response(served->CreatePDU());
    // Each unit reads from or writes to the same connection under the same deadline.
    for (KxPDU* unit : {request.get(), response.get()}) {
        unit->SetTransport(connection);
        unit->SetDeadline(deadline);
    }
    // Units are cleared before every round, so a message that is not complete after one round gets
    // fresh units for the next. KxServerMessage answers true for IsComplete, so its messages do
    // exactly one round.
    do {
        request->Clear();
        response->Clear();
        // PostBuild runs only after BuildResponse succeeded, and either one failing ends the
        // exchange with false.
        if (!served->BuildResponse(request.get(), response.get()) || !response->PostBuild()) {
            KX_IPC_ERROR("server: an protocol error over " << connection->AsString());
            return false;
        }
    } while (!served->IsComplete());
    return true;
}

} // namespace ipc
} // namespace kavex
