#include "conf/usable_address.h"

#include <boost/system/system_error.hpp>

#include "conf/usable_path.h"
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

} // namespace

bool usable_local_address(const std::string& address) {
    return starts_with(address, "local:") && socket_address(address);
}

bool usable_agent_address(const std::string& address) {
    // The agent client reaches the agent only through a file of the
    // address's naming: an "inet:" address would leave the program deaf to
    // the agent until the file were mended by hand.
    return (starts_with(address, "local:") || starts_with(address, "unix:")) && socket_address(address);
}

} // namespace pel
