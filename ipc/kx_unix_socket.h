#ifndef KAVEX_IPC_KX_UNIX_SOCKET_H
#define KAVEX_IPC_KX_UNIX_SOCKET_H

#include "ipc/kx_socket.h"

namespace kavex {
namespace ipc {

// A Unix-domain stream connection. In the server role it owns the socket file
// it binds, replaces a stale one left by a dead server of ours and refuses a
// live one.
class KxUnixSocket : public KxSocket {
public:
    explicit KxUnixSocket(const boost::shared_ptr<io_service_runner_t>& runner);
    ~KxUnixSocket() override;

    // Whether client connections made from now on check, right after
    // connecting, that the server runs as root or as our own effective user,
    // and close and fail otherwise. Off unless a caller turns it on: a program
    // whose peer's answers decide what it may do should not talk to whoever
    // managed to bind the path first.
    static void SetServerPeerCheck(bool on);
    static bool GetServerPeerCheck();

    bool Connect(const kavex::base::KxTimeout& timeout, KxSessionPoolManager* pool) override;
    bool Create() override;
    void Close() override;
    boost::shared_ptr<KxIPC> Clone() const override;

    virtual bool IsStalled();
    virtual void SetMode(unsigned mode);

    void CloseImpl();
    bool ChMod(unsigned mode);

protected:
    boost::shared_ptr<KxIpcAddress> NewEmptyAddress() const override;

private:
    bool BindLocal();
    // Throws, after closing, when the connected server is neither root nor us.
    void CheckServerPeer();

    bool m_owner = false;
    unsigned m_mode = 0770;
    bool m_check_server_peer;
};

} // namespace ipc
} // namespace kavex

#endif
