#ifndef KAVEX_IPC_KX_SOCKET_H
#define KAVEX_IPC_KX_SOCKET_H

#include <memory>

#include "ipc/kx_ipc.h"

namespace kavex {
namespace ipc {

// Stream-socket behaviour shared by the Unix-domain and TCP families: every
// operation blocks the caller and is bounded by its time-out. A time-out never
// closes the descriptor; any other failure of a transfer marks the
// connection not connected.
class KxSocket : public KxIPC {
public:
    explicit KxSocket(const boost::shared_ptr<io_service_runner_t>& runner);
    ~KxSocket() override;

    bool Connect(const kavex::base::KxTimeout& timeout, KxSessionPoolManager* pool) override;
    void Listen(int backlog) override;
    boost::shared_ptr<KxIPC> Accept(int backlog, const kavex::base::KxTimeout& timeout) override;
    void Send(const boost::asio::const_buffer& buffer, const kavex::base::KxTimeout& timeout) override;
    void Receive(const boost::asio::mutable_buffer& buffer, const kavex::base::KxTimeout& timeout) override;
    bool SendFile(const char* path, long start, long length, const kavex::base::KxTimeout& timeout) override;
    void Close() override;
    int GetFileHandle() const override;

    virtual boost::shared_ptr<KxSocketAddress> GetSLocalAddress() const;
    virtual boost::shared_ptr<KxSocketAddress> GetSRemoteAddress() const;
    virtual void SetFileHandle(int fd);
    virtual void SetOptions(const KxSocket& from);
    virtual bool ApplyOptions();
    virtual void SetOption(int option, int value);
    virtual void SetNonblock();
    virtual bool GetLocalSocketAddress();
    virtual bool GetRemoteSocketAddress();

    void WaitReadable(const kavex::base::KxTimeout& timeout);
    void CloseImpl();
    // Bytes of the peer's that a client connection has read ahead and no
    // Receive has taken yet.
    size_t BufferedInput() const;

    // Bytes read from a file per send by SendFile.
    static const size_t kFileChunk = 64 * 1024;
    // Most bytes a client connection reads ahead.
    static const size_t kInputChunk = 16 * 1024;

protected:
    // A new address of the family with an empty spec.
    virtual boost::shared_ptr<KxIpcAddress> NewEmptyAddress() const = 0;
    // Gives a new connection of the same family what an accepted connection
    // starts from: empty addresses and this connection's role and flags.
    void FillClone(KxSocket& copy) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ipc
} // namespace kavex

#endif
