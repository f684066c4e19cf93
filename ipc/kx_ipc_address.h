#ifndef KAVEX_IPC_KX_IPC_ADDRESS_H
#define KAVEX_IPC_KX_IPC_ADDRESS_H

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <boost/shared_ptr.hpp>

namespace kavex {
namespace ipc {

enum KxIpcAddressDomain : int32_t { kDomainNone = 0, kDomainUnix = 1, kDomainInet = 2 };

// An endpoint named by a textual spec ("local:", "unix:", "inet:PORT@HOST").
// Parsing never throws for a malformed spec: it logs and answers false.
class KxIpcAddress {
public:
    KxIpcAddress(const std::string& spec, KxIpcAddressDomain domain);
    KxIpcAddress(const KxIpcAddress& other) = default;
    KxIpcAddress& operator=(const KxIpcAddress& other) = default;
    virtual ~KxIpcAddress();

    virtual bool Parse() = 0;
    virtual void Assemble() = 0;
    virtual std::string AsString() const = 0;
    virtual const std::string& GetSpec() const;
    virtual KxIpcAddressDomain GetDomain() const;
    virtual socklen_t Size() const = 0;
    virtual boost::shared_ptr<KxIpcAddress> Clone() const = 0;
    virtual bool SetFromString(const std::string& spec);
    virtual bool SetSockName(int fd) = 0;
    virtual bool SetPeerName(int fd) = 0;
    virtual void SetAfterAccept(const sockaddr* address, socklen_t length) = 0;

    void SetSpec(const std::string& spec);
    void SetDomain(KxIpcAddressDomain domain);

private:
    std::string m_spec;
    KxIpcAddressDomain m_domain;
};

// An address that is also a system socket address: filled from a live
// socket or an accepted peer, then shown in its assembled form.
class KxSocketAddress : public KxIpcAddress {
public:
    using KxIpcAddress::KxIpcAddress;

    bool SetSockName(int fd) override;
    bool SetPeerName(int fd) override;
    void SetAfterAccept(const sockaddr* address, socklen_t length) override;
    virtual const sockaddr* GetSocketAddress() const = 0;

protected:
    // Takes over a system socket address of the class's family.
    virtual void TakeOver(const sockaddr* address, socklen_t length) = 0;
};

} // namespace ipc
} // namespace kavex

#endif
