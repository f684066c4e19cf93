/*
 * Implements the state every connection shares: role and state flags, the local and remote
 * addresses held by shared pointer, an end-of-use time and the runner whose io_service the
 * connection works on. AsString and the address getters build the text that logs and KxIpcError
 * messages show, and they fall back to "*" for an address that is absent or has an empty spec.
 */
#include "ipc/kx_ipc.h"

#include "ipc/kx_io_service_runner.h"

namespace kavex {
namespace ipc {

const std::string& GetAnyStr()
{
    // A function-local static is built once, on the first call, so the returned reference stays
    // valid for the life of the program and callers may keep it.
    static const std::string any("*");
    return any;
}

// A new connection has no end of use until UsingEnd sets one.
KxIPC::KxIPC(const boost::shared_ptr<io_service_runner_t>& runner) : m_runner(runner) { m_end_using.Infinite(); }

KxIPC::~KxIPC() {}

bool KxIPC::IsConnected() const { return m_connected; }
bool KxIPC::IsServer() const { return m_server; }
bool KxIPC::IsClient() const { return !m_server; }
bool KxIPC::IsListening() const { return m_listening; }
bool KxIPC::IsNontouch() const { return m_nontouch; }
void KxIPC::SetServerRole(bool server) { m_server = server; }
void KxIPC::SetConnected(bool connected) { m_connected = connected; }
void KxIPC::SetListening(bool listening) { m_listening = listening; }
void KxIPC::MarkNontouch() { m_nontouch = true; }

boost::shared_ptr<KxIpcAddress> KxIPC::GetLocalAddress() const { return m_local; }
boost::shared_ptr<KxIpcAddress> KxIPC::GetRemoteAddress() const { return m_remote; }
void KxIPC::SetLocalAddress(const boost::shared_ptr<KxIpcAddress>& address) { m_local = address; }
void KxIPC::SetRemoteAddress(const boost::shared_ptr<KxIpcAddress>& address) { m_remote = address; }

const std::string& KxIPC::GetAddressAsString(const boost::shared_ptr<KxIpcAddress>& address) const
{
    if (!address || address->GetSpec().empty())
        return GetAnyStr();
    return address->GetSpec();
}

const std::string& KxIPC::GetLocalAddressAsString() const { return GetAddressAsString(m_local); }
const std::string& KxIPC::GetRemoteAddressAsString() const { return GetAddressAsString(m_remote); }

// Example: a listening connection on fd 7 with local spec "unix:/tmp/s" and no remote gives "a
// listening connection (fd->7, local->unix:/tmp/s)". A remote is labelled client when this side is
// the server.
std::string KxIPC::AsString() const
{
    std::string text;
    if (m_listening)
        text += "a listening ";
    text += "connection (fd->";
    const int fd = GetFileHandle();
    text += fd == -1 ? std::string("invalid") : std::to_string(fd);
    if (m_local)
        text += ", local->" + GetLocalAddressAsString();
    if (m_remote)
        text += std::string(m_server ? ", client->" : ", server->") + GetRemoteAddressAsString();
    text += ")";
    return text;
}

const kavex::base::KxTime& KxIPC::GetEndUsing() const { return m_end_using; }

void KxIPC::UsingEnd(unsigned seconds)
{
    if (m_nontouch)
        return;
    // Seconds above the int range are clamped so the cast cannot wrap: 4294967295 becomes
    // 2147483647.
    const int capped = seconds > 0x7fffffffu ? 0x7fffffff : static_cast<int>(seconds);
    m_end_using = kavex::base::KxTime(kavex::base::KxTimeout(capped, kavex::base::KxTimeout::Seconds));
}

boost::asio::io_context& KxIPC::get_io_service() const { return m_runner->get_io_service(); }

const boost::shared_ptr<io_service_runner_t>& KxIPC::GetRunner() const { return m_runner; }

} // namespace ipc
} // namespace kavex
