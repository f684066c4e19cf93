#ifndef KAVEX_IPC_KX_UNIX_SOCKET_ADDRESS_H
#define KAVEX_IPC_KX_UNIX_SOCKET_ADDRESS_H

#include <sys/un.h>

#include "ipc/kx_ipc_address.h"

namespace kavex {
namespace ipc {

// A Unix-domain stream endpoint: "local:" or "unix:" followed by a path of at
// most 107 bytes.
class KxUnixSocketAddress : public KxSocketAddress {
public:
    static const size_t kMaxPath = sizeof(sockaddr_un::sun_path) - 1;

    explicit KxUnixSocketAddress(const std::string& spec);
    explicit KxUnixSocketAddress(const KxIpcAddress& other);
    KxUnixSocketAddress(const KxUnixSocketAddress& other);

    bool Parse() override;
    void Assemble() override;
    std::string AsString() const override;
    socklen_t Size() const override;
    boost::shared_ptr<KxIpcAddress> Clone() const override;
    const sockaddr* GetSocketAddress() const override;
    virtual const std::string& GetFilename() const;

    // The path as stored in the endpoint.
    std::string GetPath() const;

protected:
    void TakeOver(const sockaddr* address, socklen_t length) override;

private:
    // Throws the file-name-too-long system error for a path that cannot be stored.
    void SetPath(const std::string& path);

    sockaddr_un m_addr;
    size_t m_path_len;
    mutable std::string m_filename;
};

} // namespace ipc
} // namespace kavex

#endif
