/*
 * Builds exception messages by joining the place, the connection's description and the problem
 * with no separator; a null connection adds nothing.
 */
#include "ipc/kx_ipc_error.h"

#include "ipc/kx_ipc.h"

namespace kavex {
namespace ipc {

KxIpcError::KxIpcError(const KxIPC* connection, const std::string& place, const std::string& problem)
    : kavex::base::KxException(""), m_text(place + (connection ? connection->AsString() : std::string()) + problem)
{
}

KxIpcError::~KxIpcError() {}

// what() answers the stored text; the base exception is built with an empty message.
const char* KxIpcError::what() const noexcept { return m_text.c_str(); }

// The closed variants put "- closed" before the problem; the by-peer class differs from Closed
// only in its type, so handlers can catch it separately.
KxIpcErrorClosed::KxIpcErrorClosed(const KxIPC* connection, const std::string& place, const std::string& problem)
    : KxIpcError(connection, place, "- closed" + problem)
{
}

KxIpcErrorClosedByPeer::KxIpcErrorClosedByPeer(const KxIPC* connection, const std::string& place,
                                               const std::string& problem)
    : KxIpcErrorClosed(connection, place, problem)
{
}

} // namespace ipc
} // namespace kavex
