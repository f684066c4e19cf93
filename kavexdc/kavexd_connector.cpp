#include "kavexdc/kavexd_connector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "kavexdc/kavexd_log.h"
#include "kavexdc/kavexd_probe.h"
#include "kavexdc/networkd_error.h"

namespace {

// Request words; their meaning belongs to the daemon.
const uint32_t request_scan = 1;
const uint32_t request_version = 2;
const uint32_t request_records = 3;
const uint32_t request_idstring = 4;
const uint32_t request_boot = 11;

const uint32_t scan_options = 0x8000000B;
const uint32_t scan_options_cure = 0x8000004B;
const uint32_t boot_options = 0x80000008;
const uint32_t boot_options_cure = 0x80000048;

const uint32_t cured_bits = 0x100 | 0x80000;

// Announced lengths are read in pieces no larger than this.
const size_t read_chunk = 64 * 1024;
// Pieces at least this large bypass the connection's buffers.
const size_t large_piece = 16 * 1024;

void error_line(const std::string& text) {
    log_t& log = current_logger();
    if (log.verbosity() <= log_t::error)
        log.log(log_t::error, text);
}

boost::system::system_error over_limit(const char* what, uint32_t announced, uint32_t limit) {
    return boost::system::system_error(make_error_code(networkd_io_error), std::string("kavexd announced ") + what +
                                                                               " of " + std::to_string(announced) +
                                                                               ", more than " + std::to_string(limit));
}

// A signal that the program handles (its own SIGTERM, a child's SIGCHLD) may
// land on the thread blocked in the daemon's socket and cut the call short.
// That says nothing about the connection: the call is made again. Asio's
// blocking calls hand the interruption back as an error instead.
template <class Socket>
size_t read_some_again(Socket& socket, char* data, size_t size) {
    for (;;) {
        boost::system::error_code ec;
        const size_t n = socket.read_some(boost::asio::buffer(data, size), ec);
        if (!ec)
            return n;
        if (ec != boost::asio::error::interrupted)
            throw boost::system::system_error(ec, "read_some");
    }
}

template <class Socket>
void read_all(Socket& socket, char* data, size_t size) {
    while (size) {
        const size_t n = read_some_again(socket, data, size);
        data += n;
        size -= n;
    }
}

template <class Socket>
void write_all(Socket& socket, const char* data, size_t size) {
    while (size) {
        boost::system::error_code ec;
        const size_t n = socket.write_some(boost::asio::buffer(data, size), ec);
        if (ec == boost::asio::error::interrupted)
            continue;
        if (ec)
            throw boost::system::system_error(ec, "write");
        data += n;
        size -= n;
    }
}

} // namespace

// Every request is synchronous, so the socket needs no service that runs. It
// gets one of its own that never runs: a socket made on the caller's service
// is registered with that service's reactor, and where a thread runs it (the
// program's runs the scan's completion notices there) every reply arriving
// would wake that thread for nothing.
struct kavexd_connector_t::socket_holder_t {
    socket_holder_t() : socket(io) {}
    boost::asio::io_service io;
    boost::asio::local::stream_protocol::socket socket;
    // The socket is opened and closed under it, so that abort() from another
    // thread never shuts down a descriptor that was closed and reused.
    std::mutex mutex;
};

kavexd_connector_t::kavexd_connector_t(boost::asio::io_service&, const std::string& socket_path,
                                       const kavexd_settings_t& settings)
    : socket_(new socket_holder_t),
      path_(socket_path),
      settings_(settings),
      in_begin_(0),
      in_end_(0),
      last_peer_(0),
      dropped_(false) {}

kavexd_connector_t::~kavexd_connector_t() { close(); }

void kavexd_connector_t::close() {
    // What is left of a broken exchange must not be read as the next reply.
    pending_.clear();
    in_begin_ = in_end_ = 0;
    boost::system::error_code ignored;
    std::lock_guard<std::mutex> lock(socket_->mutex);
    if (socket_->socket.is_open())
        socket_->socket.close(ignored);
}

void kavexd_connector_t::abort() {
    std::lock_guard<std::mutex> lock(socket_->mutex);
    if (socket_->socket.is_open())
        ::shutdown(socket_->socket.native_handle(), SHUT_RDWR);
}

pid_t kavexd_connector_t::peer() const {
    std::lock_guard<std::mutex> lock(socket_->mutex);
    return socket_->socket.is_open() ? kavexd_peer_pid(socket_->socket.native_handle()) : 0;
}

void kavexd_connector_t::check_connection() {
    if (dropped_.exchange(false))
        close();
    if (socket_->socket.is_open())
        return;
    last_peer_ = 0;
    try {
        boost::asio::local::stream_protocol::endpoint endpoint(path_);
        {
            std::lock_guard<std::mutex> lock(socket_->mutex);
            socket_->socket.open(endpoint.protocol());
        }
        socket_->socket.connect(endpoint);
        last_peer_ = kavexd_peer_pid(socket_->socket.native_handle());
    } catch (const boost::system::system_error& e) {
        error_line("kavexd connection error: " + path_ + ": " + e.what());
        close();
        throw boost::system::system_error(make_error_code(networkd_cannot_connect));
    }
}

void kavexd_connector_t::write_int32(uint32_t value) {
    const uint32_t net = htonl(value);
    pending_.append(reinterpret_cast<const char*>(&net), sizeof net);
}

void kavexd_connector_t::write_buffer(const char* data, size_t size) {
    if (size > 0xFFFFFFFFu)
        throw boost::system::system_error(make_error_code(networkd_io_error), "content too large for the daemon");
    write_int32(static_cast<uint32_t>(size));
    if (size < large_piece) {
        pending_.append(data, size);
        return;
    }
    // Large content goes straight from the caller's memory.
    send_request();
    write_all(socket_->socket, data, size);
}

void kavexd_connector_t::write_string(const std::string& s) { write_buffer(s.data(), s.size()); }

void kavexd_connector_t::send_request() {
    if (pending_.empty())
        return;
    write_all(socket_->socket, pending_.data(), pending_.size());
    pending_.clear();
}

void kavexd_connector_t::read_exact(char* data, size_t size) {
    while (size) {
        if (in_begin_ < in_end_) {
            const size_t piece = std::min(size, in_end_ - in_begin_);
            std::memcpy(data, &in_[in_begin_], piece);
            in_begin_ += piece;
            data += piece;
            size -= piece;
            continue;
        }
        if (size >= large_piece) {
            read_all(socket_->socket, data, size);
            return;
        }
        if (in_.empty())
            in_.resize(read_chunk);
        in_begin_ = 0;
        in_end_ = read_some_again(socket_->socket, &in_[0], in_.size());
    }
}

uint32_t kavexd_connector_t::read_int32() {
    uint32_t net = 0;
    read_exact(reinterpret_cast<char*>(&net), sizeof net);
    return ntohl(net);
}

std::string kavexd_connector_t::read_string(uint32_t limit) {
    const uint32_t size = read_int32();
    if (size > limit)
        throw over_limit("a string", size, limit);
    // Allocated once at the length its limit allows, not grown piece by
    // piece (which holds the old and the new block at once, three times a
    // cured copy at the peak). Only the pages that bytes arrive in are
    // really taken.
    std::string s;
    s.reserve(size);
    while (s.size() < size) {
        const size_t old = s.size();
        const size_t piece = std::min<size_t>(read_chunk, size - old);
        s.resize(old + piece);
        read_exact(&s[old], piece);
    }
    return s;
}

std::vector<std::string> kavexd_connector_t::read_list() {
    const uint32_t count = read_int32();
    if (count > max_list_items)
        throw over_limit("a list", count, max_list_items);
    std::vector<std::string> list;
    for (uint32_t i = 0; i < count; ++i) {
        list.push_back(read_string());
        trim_line_end(list.back());
    }
    return list;
}

// Runs one request on the connection. A transport failure is logged and
// closes the connection, so that the next request starts on a fresh one; the
// request then answers with what `on_io_error` gives, or passes the failure
// on. Any other failure closes the connection too, since the rest of the reply
// must not be read as the answer to the next request, and passes on.
template <class Request, class OnIoError>
auto kavexd_connector_t::guarded(const std::string& about, Request request, OnIoError on_io_error)
    -> decltype(request()) {
    check_connection();
    try {
        return request();
    } catch (const boost::system::system_error& e) {
        error_line(std::string("kavexd io-error: ") + e.what() + (about.empty() ? "" : " on " + about));
        close();
        if constexpr (std::is_same<OnIoError, rethrow_t>::value)
            throw;
        else
            return on_io_error();
    } catch (...) {
        close();
        throw;
    }
}

daemon_result_t kavexd_connector_t::scan(const std::string& path, const char* data, size_t size, bool cure,
                                         std::string* spent) {
    const bool content_sent = data != nullptr;
    const auto request = [&] {
        write_int32(request_scan);
        write_int32(cure ? scan_options_cure : scan_options);
        uint32_t flags = 0x80000000u | 0x04000000u;
        flags |= settings_.scan_switch_1 ? 0x00200000u : 0x00400000u;
        flags |= settings_.scan_switch_2 ? 0x00800000u : 0x01000000u;
        write_int32(flags);
        write_int32(6);
        write_int32(0);
        write_int32(static_cast<uint32_t>(settings_.file_timeout));
        write_string(path);
        if (data)
            write_buffer(data, size);
        else
            write_int32(0);
        send_request();
        // The daemon has it now; the cured copy may be as large.
        if (spent)
            std::string().swap(*spent);

        const uint32_t code = read_int32();
        std::vector<std::string> viruses = read_list();
        std::vector<std::string> report = read_list();
        std::string cured;
        if ((content_sent || size) && (code & cured_bits)) {
            const uint64_t limit = static_cast<uint64_t>(size) + max_cured_growth;
            cured = read_string(limit > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(limit));
        }
        return daemon_result_t(path, code, std::move(report), std::move(viruses), std::move(cured));
    };
    return guarded(path, request, [&] { return daemon_result_t(path, make_error_code(networkd_io_error)); });
}

daemon_result_t kavexd_connector_t::scan_file(const std::string& path) { return scan(path, nullptr, 0, false); }

daemon_result_t kavexd_connector_t::cure_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw posix_error(errno, "cannot open " + path);
    try {
        daemon_result_t result = cure_file(path, fd);
        ::close(fd);
        return result;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

daemon_result_t kavexd_connector_t::cure_file(const std::string& path, int fd) {
    std::string content = read_whole_file(fd, path);
    return scan(path, content.data(), content.size(), true, &content);
}

daemon_result_t kavexd_connector_t::scan_buffer(const boost::asio::const_buffer& buffer) {
    return scan("buffer", static_cast<const char*>(buffer.data()), buffer.size(), false);
}

daemon_result_t kavexd_connector_t::scan_boot(const std::string& device, bool cure) {
    const auto request = [&] {
        write_int32(request_boot);
        write_int32(cure ? boot_options_cure : boot_options);
        write_int32(0x80000000u);
        write_int32(2);
        write_int32(0);
        write_string(device);
        send_request();
        if (read_int32() != 0)
            throw std::runtime_error("invlaid protocol realization");
        const uint32_t code = read_int32();
        std::vector<std::string> report = read_list();
        return daemon_result_t(device, code, report, std::vector<std::string>(), std::string());
    };
    return guarded(device, request, rethrow_t());
}

uint32_t kavexd_connector_t::version() {
    const auto request = [&] {
        write_int32(request_version);
        send_request();
        return read_int32();
    };
    return guarded(std::string(), request, [] { return 0u; });
}

uint32_t kavexd_connector_t::get_virus_records_number() {
    const auto request = [&] {
        write_int32(request_records);
        send_request();
        const uint32_t count = read_int32();
        if (count > max_list_items)
            throw over_limit("a list", count, max_list_items);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            read_string();
            sum += read_int32();
        }
        return sum;
    };
    return guarded(std::string(), request, rethrow_t());
}

std::string kavexd_connector_t::idstring() {
    const auto request = [&] {
        write_int32(request_idstring);
        send_request();
        return read_string();
    };
    return guarded(std::string(), request, [] { return std::string(); });
}

void trim_line_end(std::string& s) {
    while (!s.empty() && (s.back() == '\0' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
}

std::string read_whole_file(int fd, const std::string& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw posix_error(errno, "cannot read " + path);
    if (!S_ISREG(st.st_mode))
        throw posix_error(EINVAL, "cannot read " + path);
    if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFu)
        throw boost::system::system_error(make_error_code(networkd_io_error), "content too large for the daemon");
    // One buffer of the file's size: appending piece by piece would hold up
    // to twice the file, and both blocks at once while it grows.
    std::string content(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::pread(fd, &content[done], content.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw posix_error(errno, "cannot read " + path);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    content.resize(done);
    return content;
}
