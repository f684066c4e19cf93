#ifndef KAVEX_IPC_KX_IPC_ERROR_H
#define KAVEX_IPC_KX_IPC_ERROR_H

#include <string>

#include "utils/kx_exception.h"

namespace kavex {
namespace ipc {

class KxIPC;

// A failure tied to one connection; the message names the connection as it
// was when the failure happened.
class KxIpcError : public kavex::base::KxException {
public:
    KxIpcError(const KxIPC* connection, const std::string& place, const std::string& problem);
    ~KxIpcError() override;
    const char* what() const noexcept override;

private:
    std::string m_text;
};

class KxIpcErrorClosed : public KxIpcError {
public:
    KxIpcErrorClosed(const KxIPC* connection, const std::string& place, const std::string& problem);
};

class KxIpcErrorClosedByPeer : public KxIpcErrorClosed {
public:
    KxIpcErrorClosedByPeer(const KxIPC* connection, const std::string& place, const std::string& problem);
};

} // namespace ipc
} // namespace kavex

#endif
