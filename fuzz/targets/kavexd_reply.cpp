// The scanning daemon's replies, served over a real local socket. The first
// byte picks the request; the rest is what the daemon answers. A reply either
// reads as a result or fails with a system error of kavexdc/networkd_error.h
// (or the std::runtime_error of a boot-scan reply with a bad header), never
// holds more than arrived, and a result written back in the daemon's format
// reads the same again.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/system/system_error.hpp>

#include "fuzz_check.h"
#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_log.h"

namespace {

enum request_t { scan_file, scan_buffer, scan_boot, version, records, idstring, request_count };

// A listening socket in a private directory, made once per process.
class daemon_socket_t {
public:
    daemon_socket_t() {
        signal(SIGPIPE, SIG_IGN);
        current_logger().verbosity(log_t::error);
        char tmpl[] = "/tmp/kavexd-fuzz-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        dir_ = tmpl;
        path_ = dir_ + "/kavexd.sock";
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0)
            std::abort();
    }
    ~daemon_socket_t() {
        close(fd_);
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

    // Takes the connector's connection, sends the reply and ends it; then
    // waits for the connector to hang up, so the request is never cut short.
    // libFuzzer's timer signal interrupts these calls: they are repeated.
    void serve(const std::string& reply) {
        int c;
        while ((c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
            if (errno != EINTR)
                std::abort();
        }
        size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t n = send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        shutdown(c, SHUT_WR);
        char sink[4096];
        for (;;) {
            const ssize_t n = read(c, sink, sizeof sink);
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            break;
        }
        close(c);
    }

private:
    std::string dir_;
    std::string path_;
    int fd_;
};

daemon_socket_t& daemon_socket() {
    static daemon_socket_t s;
    return s;
}

// Serves the replies it is given, one connection each, on one thread for the
// whole run: a thread started for every request would make the sanitizer's
// own records grow with the number of inputs.
class server_t {
public:
    server_t() : thread_([this] { run(); }) { thread_.detach(); }

    // Serves `reply` to the next connection and returns at once.
    void serve(const std::string& reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = reply;
        pending_ = true;
        changed_.notify_all();
    }

    // Returns once the reply given last has been served in full.
    void wait_served() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
    }

private:
    void run() {
        for (;;) {
            std::string reply;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return pending_; });
                reply = reply_;
            }
            daemon_socket().serve(reply);
            std::lock_guard<std::mutex> lock(mutex_);
            pending_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string reply_;
    bool pending_ = false;
    std::thread thread_;
};

// Never destroyed: its thread waits on it until the process is gone.
server_t& server() {
    static server_t* s = new server_t;
    return *s;
}

// What one request gave back: either a failure or the fields of the reply.
struct outcome_t {
    bool failed = false;
    bool io_error = false;
    uint32_t code = 0;
    uint32_t number = 0;
    std::string text;
    std::vector<std::string> viruses;
    std::vector<std::string> report;
    std::string cured;

    bool operator==(const outcome_t& o) const {
        return failed == o.failed && io_error == o.io_error && code == o.code && number == o.number && text == o.text &&
               viruses == o.viruses && report == o.report && cured == o.cured;
    }
    size_t bytes() const {
        size_t n = text.size() + cured.size();
        for (const auto& s : viruses)
            n += s.size();
        for (const auto& s : report)
            n += s.size();
        return n;
    }
};

const char scanned_content[] = "x";

outcome_t ask(request_t request, const std::string& reply) {
    server().serve(reply);
    outcome_t out;
    {
        boost::asio::io_service io;
        kavexd_settings_t settings;
        kavexd_connector_t connector(io, daemon_socket().path(), settings);
        try {
            daemon_result_t r;
            switch (request) {
            case scan_file:
                r = connector.scan_file("/tmp/file");
                break;
            case scan_buffer:
                r = connector.scan_buffer(boost::asio::buffer(scanned_content, 1));
                break;
            case scan_boot:
                r = connector.scan_boot("/dev/sda", false);
                break;
            case version:
                out.number = connector.version();
                break;
            case records:
                out.number = connector.get_virus_records_number();
                break;
            case idstring:
                out.text = connector.idstring();
                break;
            default:
                break;
            }
            out.io_error = bool(r.error());
            out.code = r.code();
            out.viruses = r.viruses();
            out.report = r.report();
            out.cured = r.cured_buffer();
        } catch (const boost::system::system_error&) {
            out.failed = true;
        } catch (const std::runtime_error&) {
            out.failed = true;
        }
    }
    server().wait_served();
    return out;
}

void word(std::string& out, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    out.append(reinterpret_cast<const char*>(b), 4);
}

void text(std::string& out, const std::string& s) {
    word(out, static_cast<uint32_t>(s.size()));
    out += s;
}

void list(std::string& out, const std::vector<std::string>& l) {
    word(out, static_cast<uint32_t>(l.size()));
    for (const auto& s : l)
        text(out, s);
}

// The reply a daemon would send for this outcome.
std::string encode(request_t request, const outcome_t& o) {
    std::string out;
    switch (request) {
    case scan_file:
    case scan_buffer:
        word(out, o.code);
        list(out, o.viruses);
        list(out, o.report);
        if (request == scan_buffer && (o.code & (0x100 | 0x80000)))
            text(out, o.cured);
        break;
    case scan_boot:
        word(out, 0);
        word(out, o.code);
        list(out, o.report);
        break;
    case version:
        word(out, o.number);
        break;
    case idstring:
        text(out, o.text);
        break;
    default:
        break;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const request_t request = static_cast<request_t>(data[0] % request_count);
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    const outcome_t first = ask(request, reply);
    // Nothing is made up: every byte of the result arrived on the socket.
    FUZZ_CHECK(first.bytes() <= reply.size());
    if (!first.failed && !first.io_error && request != records) {
        // A blocking read that a signal interrupts fails the request (the
        // fuzzer's own timer sends one now and then): only a reply that
        // reads differently every time is a finding.
        const std::string reencoded = encode(request, first);
        bool same = false;
        for (int attempt = 0; attempt < 3 && !same; ++attempt)
            same = ask(request, reencoded) == first;
        FUZZ_CHECK(same);
    }
    return 0;
}
