#ifndef KAVEX_IPC_KX_INET_SOCKET_H
#define KAVEX_IPC_KX_INET_SOCKET_H

#include "ipc/kx_socket.h"

namespace kavex {
namespace ipc {

// A TCP connection; its socket is of the family (IPv4 or IPv6) of the
// endpoint it connects to or binds.
class KxInetSocket : public KxSocket {
public:
    explicit KxInetSocket(const boost::shared_ptr<io_service_runner_t>& runner);

    bool Create() override;
    boost::shared_ptr<KxIPC> Clone() const override;
    void SetOptions(const KxSocket& from) override;

protected:
    boost::shared_ptr<KxIpcAddress> NewEmptyAddress() const override;

private:
    int EndpointFamily() const;
    void ReuseAddress();

    bool m_bound = false;
};

} // namespace ipc
} // namespace kavex

#endif
