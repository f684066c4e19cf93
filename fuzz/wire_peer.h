#pragma once
// A connection for a whole exchange with a peer that delivers given bytes
// and afterwards reads what the library sent back. Over a socket pair (one
// end the library's connection, the other the peer) the bytes come at once
// or in pieces from a writer thread, then the peer shuts its sending side so
// a read past them fails as a peer hang-up does. Over memory they are all
// there at once (memory_connection.h).
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include <boost/asio/buffer.hpp>

#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_socket.h"
#include "ipc/kx_unix_socket.h"
#include "utils/kx_timeout.h"
#include "memory_connection.h"

class wire_peer_t {
public:
    // How a target's input says the bytes travel: a code of five bits, all
    // but two over memory; 30 over a socket pair at once, 31 byte by byte.
    // A socket pair costs system calls and a writer thread, many times the
    // cost of an input in memory, so it is kept to a few inputs.
    struct delivery_t {
        bool in_memory;
        size_t piece;
    };
    static delivery_t DeliveryOf(unsigned code) {
        code %= 32;
        if (code < 30)
            return delivery_t{true, 0};
        return delivery_t{false, code - 30};
    }

    // What the peer sends when it does not send from a thread: a socket
    // pair buffers this much.
    static const size_t max_bytes = 64 * 1024;

    explicit wire_peer_t(bool in_memory) {
        if (in_memory) {
            memory_ = boost::shared_ptr<memory_connection_t>(new memory_connection_t);
            connection = memory_;
            return;
        }
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            std::abort();
        connection = kavex::ipc::KxIpcFactorySingleton::instance()->CreateIPC("", "local:");
        auto* socket = dynamic_cast<kavex::ipc::KxSocket*>(connection.get());
        if (!socket)
            std::abort();
        socket->SetFileHandle(fds[0]);
        socket->SetNonblock();
        socket->SetConnected(true);
        peer_ = fds[1];
    }
    ~wire_peer_t() {
        Finish();
        if (peer_ >= 0)
            close(peer_);
        connection->Close();
    }
    wire_peer_t(const wire_peer_t&) = delete;
    wire_peer_t& operator=(const wire_peer_t&) = delete;

    // piece 0: everything now, which the pair's buffer holds; otherwise
    // pieces of that size from a thread, each after giving the reader a
    // chance to run.
    void Deliver(const std::string& bytes, size_t piece) {
        if (bytes.size() > max_bytes)
            std::abort();
        if (memory_) {
            memory_->input = bytes;
            return;
        }
        if (piece == 0) {
            if (!WriteAll(bytes.data(), bytes.size()))
                std::abort();
            shutdown(peer_, SHUT_WR);
            return;
        }
        writer_ = std::thread([this, bytes, piece] {
            // A library end closed on a refusal makes the rest fail: fine.
            for (size_t done = 0; done < bytes.size(); done += piece) {
                sched_yield();
                if (!WriteAll(bytes.data() + done, std::min(piece, bytes.size() - done)))
                    break;
            }
            shutdown(peer_, SHUT_WR);
            written_ = true;
        });
    }

    // Waits for the writer, if any. Every piece costs the pair's buffer far
    // more than its bytes, so a writer of many small pieces can fill it once
    // the library has stopped reading: what the library left unread is taken
    // off meanwhile and kept for Unread.
    void Finish() {
        if (!writer_.joinable())
            return;
        while (!written_) {
            const int fd = connection->GetFileHandle();
            if (fd < 0) {
                // A closed end fails the writer's next piece.
                sched_yield();
                continue;
            }
            pollfd ready = {fd, POLLIN, 0};
            if (poll(&ready, 1, 10) > 0)
                unread_ += Drain(fd);
        }
        writer_.join();
    }

    // Everything the library has sent so far.
    std::string Received() {
        if (memory_)
            return memory_->output;
        return Drain(peer_);
    }

    // What the library's end has not taken yet (nothing once it is closed):
    // first what a client connection read ahead and no Receive consumed,
    // then what is still in the socket.
    std::string Unread() {
        if (memory_)
            return memory_->closed ? std::string() : memory_->input.substr(memory_->taken);
        const int fd = connection->GetFileHandle();
        if (fd < 0)
            return std::string();
        std::string ahead;
        auto* socket = dynamic_cast<kavex::ipc::KxSocket*>(connection.get());
        if (socket && socket->BufferedInput() > 0) {
            ahead.resize(socket->BufferedInput());
            // Served from the read-ahead buffer alone: no system call, no wait.
            connection->Receive(boost::asio::buffer(&ahead[0], ahead.size()),
                                kavex::base::KxTimeout(0, kavex::base::KxTimeout::Milliseconds));
        }
        return ahead + unread_ + Drain(fd);
    }

    boost::shared_ptr<kavex::ipc::KxIPC> connection;

private:
    static std::string Drain(int fd) {
        std::string out;
        char buf[65536];
        for (;;) {
            const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    bool WriteAll(const char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = send(peer_, data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int peer_ = -1;
    boost::shared_ptr<memory_connection_t> memory_;
    std::thread writer_;
    std::atomic<bool> written_{false};
    std::string unread_;
};
