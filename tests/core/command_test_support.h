#pragma once
// Shared pieces of the command-protocol tests: temporary directories, raw
// sockets, a capture of the program's log and a blocking mailbox. Every wait
// has a generous upper bound only so that a broken build fails instead of
// hanging; no test asserts on how long anything took.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/signals2/connection.hpp>

#include "base/temp_dir.h"
#include "log/logger.h"
#include "log/pel_log.h"

namespace cmdtest {

const std::chrono::seconds safety_bound(30);

using ::temp_dir_t;

inline sockaddr_un unix_address(const std::string& path) {
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
    return addr;
}

// A bound socket; listening unless told otherwise.
inline int raw_listener(const std::string& path, bool listening = true) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = unix_address(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("bind failed: " + path);
    if (listening)
        ::listen(fd, 16);
    return fd;
}

inline int raw_connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = unix_address(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void send_text(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// True when the peer closed the connection (end of file or reset) within the
// safety bound; whatever it sent before is discarded.
inline bool peer_closes(int fd) {
    const auto until = std::chrono::steady_clock::now() + safety_bound;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
    }
}

// Blocking queue of texts filled from other threads.
class mailbox_t {
public:
    void put(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_);
        items_.push_back(text);
        cv_.notify_all();
    }
    // The next text, or "<nothing>" when none came within the safety bound.
    std::string take() {
        std::unique_lock<std::mutex> lock(m_);
        if (!cv_.wait_for(lock, safety_bound, [this] { return !items_.empty(); }))
            return "<nothing>";
        std::string t = items_.front();
        items_.pop_front();
        return t;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(m_);
        return items_.size();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> items_;
};

// Records what the program logs while it lives, at every level.
class log_capture_t {
public:
    log_capture_t() : old_level_(pel::logger.level) {
        pel::logger.level = LOG_DEBUG;
        conn_ = pel::logger.signal.connect([this](const unsigned long&, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_);
            lines_.push_back(text);
            cv_.notify_all();
        });
    }
    ~log_capture_t() {
        conn_.disconnect();
        pel::logger.level = old_level_;
    }
    // Waits until a line holding `part` was logged; false after the bound.
    bool wait_for(const std::string& part) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, safety_bound, [&] { return has_locked(part); });
    }
    bool has(const std::string& part) {
        std::lock_guard<std::mutex> lock(m_);
        return has_locked(part);
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(m_);
        return lines_;
    }

private:
    bool has_locked(const std::string& part) const {
        for (const std::string& l : lines_)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    unsigned long old_level_;
    boost::signals2::scoped_connection conn_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

} // namespace cmdtest
