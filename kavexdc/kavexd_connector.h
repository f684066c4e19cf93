#pragma once
// One connection to the scanning daemon, opened on first use and used by one
// thread at a time. Requests are synchronous; the io_service is never run.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavexdc/daemon_result.h"
#include "kavexdc/kavexd_settings.h"

namespace boost {
namespace asio {
class io_context;
typedef io_context io_service;
class const_buffer;
} // namespace asio
} // namespace boost

class kavexd_connector_t {
public:
    // A daemon that announces more than this is misbehaving: the request fails
    // as an input/output error instead of allocating what it asks for.
    static const uint32_t max_string_size = 1024 * 1024;
    static const uint32_t max_list_items = 100000;
    static const uint32_t max_cured_growth = 1024 * 1024;

    kavexd_connector_t(boost::asio::io_service& io, const std::string& socket_path, const kavexd_settings_t& settings);
    ~kavexd_connector_t();
    kavexd_connector_t(const kavexd_connector_t&) = delete;
    kavexd_connector_t& operator=(const kavexd_connector_t&) = delete;

    daemon_result_t scan_file(const std::string& path);
    // Opens the file at `path` and sends it for cure, as below.
    daemon_result_t cure_file(const std::string& path);
    // Sends the open regular file `fd`, named `path`, for cure: its content
    // is held once, at the size the file has when the read starts, and let
    // go as soon as it is sent, before the cured copy arrives.
    daemon_result_t cure_file(const std::string& path, int fd);
    daemon_result_t scan_buffer(const boost::asio::const_buffer& buffer);
    daemon_result_t scan_boot(const std::string& device, bool cure);

    uint32_t version();
    uint32_t get_virus_records_number();
    std::string idstring();

    // From another thread: the request in progress fails at once as an
    // input/output error, as if the daemon had hung up. For a daemon that no
    // longer answers; the next request connects again.
    void abort();
    // From another thread: the daemon process this connection reached (see
    // kavexd_peer_pid), 0 while it is not open or not yet connected.
    pid_t peer() const;
    // From another thread, for a connection between requests: the next
    // request opens a new connection instead of using this one.
    void drop() { dropped_ = true; }
    // The daemon process the last connection opened reached, kept after the
    // connection broke; 0 when none was reached.
    pid_t last_peer() const { return last_peer_; }

private:
    struct socket_holder_t;
    // Tells guarded() to pass a transport failure on to the caller.
    struct rethrow_t {};

    void check_connection();
    void close();
    template <class Request, class OnIoError>
    auto guarded(const std::string& about, Request request, OnIoError on_io_error) -> decltype(request());
    // `spent`, when given, holds the content and is emptied once it is sent.
    daemon_result_t scan(const std::string& path, const char* data, size_t size, bool cure,
                         std::string* spent = nullptr);

    // A request is gathered and sent with as few writes as possible; replies
    // are read through a buffer. Neither changes a byte on the wire.
    void write_int32(uint32_t value);
    void write_string(const std::string& s);
    void write_buffer(const char* data, size_t size);
    void send_request();
    void read_exact(char* data, size_t size);
    uint32_t read_int32();
    std::string read_string(uint32_t limit = max_string_size);
    std::vector<std::string> read_list();

    std::unique_ptr<socket_holder_t> socket_;
    std::string path_;
    const kavexd_settings_t& settings_;
    std::string pending_;
    std::vector<char> in_;
    size_t in_begin_;
    size_t in_end_;
    pid_t last_peer_;
    std::atomic<bool> dropped_;
};

// Removes trailing NUL, LF and CR characters.
void trim_line_end(std::string& s);

// The bytes of the open regular file `fd`, named `path`, read into one
// buffer of the size the file has now: a file that grows meanwhile is read
// to that size, one that shrinks to its new end. "cannot read <path>:
// <reason>" when it cannot be read or is not a regular file.
std::string read_whole_file(int fd, const std::string& path);
