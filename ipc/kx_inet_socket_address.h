#ifndef KAVEX_IPC_KX_INET_SOCKET_ADDRESS_H
#define KAVEX_IPC_KX_INET_SOCKET_ADDRESS_H

#include <netinet/in.h>

#include "ipc/kx_ipc_address.h"

namespace kavex {
namespace ipc {

// A TCP endpoint: "inet:" followed by a port (number or service name), "@"
// and a host (name, or numeric IPv4 or IPv6 address).
class KxInetSocketAddress : public KxSocketAddress {
public:
    explicit KxInetSocketAddress(const std::string& spec);
    explicit KxInetSocketAddress(const KxIpcAddress& other);
    KxInetSocketAddress(const KxInetSocketAddress& other);

    bool Parse() override;
    void Assemble() override;
    std::string AsString() const override;
    socklen_t Size() const override;
    boost::shared_ptr<KxIpcAddress> Clone() const override;
    const sockaddr* GetSocketAddress() const override;
    virtual bool SetHost(const std::string& host, bool by_name);
    virtual bool SetPort(const std::string& port);
    virtual bool Resolve(bool by_name);
    virtual const std::string& GetHost() const;

    // The port a spec's port text names, in host order: a decimal number up
    // to 65535 or a name of the services database, as SetPort takes it;
    // false, with the reason logged, for anything else. Whoever judges a
    // spec before it is used asks here, so that the judge and the use agree.
    static bool PortOf(const std::string& port, uint16_t& number);

    // AF_INET or AF_INET6: the family of the endpoint.
    int GetFamily() const;
    // The endpoint as address, ":" and port, an IPv6 address in brackets.
    std::string EndpointText() const;

protected:
    void TakeOver(const sockaddr* address, socklen_t length) override;

private:
    uint16_t GetPortNumber() const;
    void SetPortNumber(uint16_t port_in_network_order);

    sockaddr_storage m_addr;
    std::string m_host;
};

} // namespace ipc
} // namespace kavex

#endif
