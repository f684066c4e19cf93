/*
 * Layers role flags, addresses, an end-of-use time and the io_service runner over the KxIfIPC
 * interface, and provides the "*" text for an unknown address. Subclasses supply Clone, and the
 * factory sets the addresses after construction.
 */
#ifndef KAVEX_IPC_KX_IPC_H
#define KAVEX_IPC_KX_IPC_H

#include "ipc/kx_if_ipc.h"
#include "ipc/kx_ipc_address.h"

namespace boost {
namespace asio {
// Declared only, so the header can name the return type of get_io_service without including
// Boost.Asio.
class io_context;
} // namespace asio
} // namespace boost

namespace kavex {
namespace ipc {

class io_service_runner_t;

// "*": the text shown for an address that is missing or has an empty spec.
const std::string& GetAnyStr();

// State and bookkeeping shared by every connection: role, flags, addresses
// and the end of use of an idle connection.
class KxIPC : public KxIfIPC {
public:
    explicit KxIPC(const boost::shared_ptr<io_service_runner_t>& runner);
    // Copying is deleted; connections are shared through KxIPCPtr and duplicated only through
    // Clone.
    KxIPC(const KxIPC&) = delete;
    KxIPC& operator=(const KxIPC&) = delete;
    ~KxIPC() override;

    bool IsConnected() const override;
    bool IsServer() const override;
    bool IsClient() const override;
    const std::string& GetLocalAddressAsString() const override;
    const std::string& GetRemoteAddressAsString() const override;
    std::string AsString() const override;
    const kavex::base::KxTime& GetEndUsing() const override;
    void UsingEnd(unsigned seconds) override;
    void MarkNontouch() override;
    bool IsNontouch() const override;

    virtual bool IsListening() const;
    virtual void SetServerRole(bool server);
    virtual void SetConnected(bool connected);
    virtual boost::shared_ptr<KxIpcAddress> GetLocalAddress() const;
    virtual boost::shared_ptr<KxIpcAddress> GetRemoteAddress() const;
    virtual boost::shared_ptr<KxIPC> Clone() const = 0;
    virtual void SetListening(bool listening);
    virtual void SetLocalAddress(const boost::shared_ptr<KxIpcAddress>& address);
    virtual void SetRemoteAddress(const boost::shared_ptr<KxIpcAddress>& address);
    virtual const std::string& GetAddressAsString(const boost::shared_ptr<KxIpcAddress>& address) const;

    boost::asio::io_context& get_io_service() const;

protected:
    const boost::shared_ptr<io_service_runner_t>& GetRunner() const;

private:
    // Shared ownership keeps the runner, and with it the io_service thread, alive for as long as
    // any connection holds it.
    boost::shared_ptr<io_service_runner_t> m_runner;
    bool m_listening = false;
    bool m_server = false;
    bool m_connected = false;
    // MarkNontouch sets this, and nothing here clears it; while it is set, UsingEnd leaves
    // m_end_using unchanged.
    bool m_nontouch = false;
    boost::shared_ptr<KxIpcAddress> m_local;
    boost::shared_ptr<KxIpcAddress> m_remote;
    // Starts infinite; UsingEnd replaces it with a time built from a number of seconds.
    kavex::base::KxTime m_end_using;
};

typedef boost::shared_ptr<KxIPC> KxIPCPtr;

} // namespace ipc
} // namespace kavex

#endif
