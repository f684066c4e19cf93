#pragma once
// A peer of the program's event sockets: connects as the agent does and
// writes event codes, whole or in pieces.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace agent_test {

class event_peer_t {
public:
    explicit event_peer_t(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un addr;
        std::memset(&addr, 0, sizeof addr);
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot connect to " + path);
    }
    ~event_peer_t() { close(); }
    event_peer_t(const event_peer_t&) = delete;
    event_peer_t& operator=(const event_peer_t&) = delete;

    // All codes in one write.
    void send(const std::vector<std::int32_t>& codes) {
        std::string bytes;
        for (const std::int32_t code : codes) {
            const std::uint32_t wire = htonl(static_cast<std::uint32_t>(code));
            bytes.append(reinterpret_cast<const char*>(&wire), sizeof wire);
        }
        send_bytes(bytes);
    }
    void send_bytes(const std::string& bytes) {
        if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot write events");
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The type and permission bits; 0 when nothing is there.
inline unsigned file_mode(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

} // namespace agent_test
