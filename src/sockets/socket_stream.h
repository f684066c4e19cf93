#pragma once
// A stream over a Unix-domain stream socket whose every wait is bounded by one
// deadline for the whole exchange: connecting, writing the request and
// reading the reply together take no longer than the time-out. The kernel
// time-outs alone bound each single send or receive, not a reply that
// trickles in byte by byte. A wait may also be bounded by the time since a
// byte last moved, for an exchange whose length is the peer's pace: a large
// command to a program that reads it as fast as a busy machine lets it.
#include <chrono>
#include <iostream>
#include <streambuf>
#include <string>

namespace kavex {
namespace ipc {

class socket_streambuf_t : public std::streambuf {
public:
    // Opens a new socket (close-on-exec); a failure is kept in error().
    socket_streambuf_t();
    // Takes over a connected descriptor.
    explicit socket_streambuf_t(int fd);
    ~socket_streambuf_t() override;
    socket_streambuf_t(const socket_streambuf_t&) = delete;
    socket_streambuf_t& operator=(const socket_streambuf_t&) = delete;

    // Every later wait ends at now + ms; 0 means no limit.
    void set_deadline_after(int ms);
    // Every later wait also ends once no byte has been sent or received for
    // ms, counted from now; 0 means no such limit.
    void set_stall_limit(int ms);
    // Connects to the socket at path; false (with error()) on failure.
    bool connect(const std::string& path);
    int native_handle() const { return fd_; }
    // errno of the last failure (ETIMEDOUT once the deadline or the stall
    // limit passed), 0 if none.
    int error() const { return err_; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool wait_for(short events);
    bool flush_out();

    int fd_;
    int err_;
    bool has_deadline_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::milliseconds stall_limit_;
    std::chrono::steady_clock::time_point last_moved_;
    char in_[4096];
    char out_[4096];
};

class socket_stream_t : public std::iostream {
public:
    socket_stream_t();
    explicit socket_stream_t(int fd);

    socket_streambuf_t* rdbuf() { return &buf_; }
    int native_handle() const { return buf_.native_handle(); }

private:
    socket_streambuf_t buf_;
};

// The system's text for the failure of a socket stream buffer, or "" when the
// buffer is of another kind or has not failed.
std::string stream_failure_text(const std::streambuf& buf);

} // namespace ipc
} // namespace kavex
