#include "conf/usable_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

#include <boost/system/system_error.hpp>

#include "conf/usable_path.h"
#include "ipc/kx_inet_socket_address.h"
#include "ipc/kx_unix_socket_address.h"

namespace pel {

namespace {

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The program's clients of local sockets, the agent's message library and
// the monitor's, both hold a path of at most sizeof(sun_path) - 1 bytes:
// the library's parser says for both.
bool socket_address(const std::string& address) {
    kavex::ipc::KxUnixSocketAddress parsed(address);
    try {
        if (!parsed.Parse())
            return false;
    } catch (const boost::system::system_error&) {
        return false;
    }
    const std::string path = parsed.GetPath();
    // A zero byte would end the path a connect names.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return false;
    const std::string name = last_name(path);
    return !name.empty() && name != "." && name != "..";
}

// A label of a host name: 1 to 63 letters, digits and hyphens, a hyphen
// neither first nor last.
bool host_label(const std::string& label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (const char c : label)
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '-')
            return false;
    return true;
}

bool host(const std::string& text) {
    // The resolver is handed the text up to its first zero byte.
    if (text.empty() || text.find('\0') != std::string::npos)
        return false;
    unsigned char numeric[sizeof(in6_addr)];
    if (inet_pton(AF_INET, text.c_str(), numeric) == 1 || inet_pton(AF_INET6, text.c_str(), numeric) == 1)
        return true;
    // A fully qualified name may end in a dot, which the 253 do not count.
    const std::string name = text.back() == '.' ? text.substr(0, text.size() - 1) : text;
    if (name.empty() || name.size() > 253)
        return false;
    for (std::string::size_type start = 0;;) {
        const std::string::size_type dot = name.find('.', start);
        if (!host_label(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

// As the library's parser splits it: the port before the first "@", the
// host after it. The host is judged by its form alone: resolving it would
// ask the network from the window's thread, and a name may resolve later.
bool inet_address(const std::string& address) {
    const std::string::size_type at = address.find('@');
    if (at == std::string::npos)
        return false;
    std::uint16_t port = 0;
    return kavex::ipc::KxInetSocketAddress::PortOf(address.substr(5, at - 5), port) && port != 0 &&
           host(address.substr(at + 1));
}

} // namespace

bool usable_local_address(const std::string& address) {
    return starts_with(address, "local:") && socket_address(address);
}

bool usable_agent_address(const std::string& address) {
    if (starts_with(address, "local:") || starts_with(address, "unix:"))
        return socket_address(address);
    return starts_with(address, "inet:") && inet_address(address);
}

} // namespace pel
