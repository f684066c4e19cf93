#pragma once
// A library connection over memory: Receive takes the next bytes of what the
// peer sent, Send appends to what the peer receives. Reading past the end
// fails the way a socket's end of stream does (KxSystemError, and the
// connection is no longer connected). It spares a fuzz target the socket
// and its I/O thread, so many more inputs run per second; the targets run
// part of their inputs over a real socket pair too.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "ipc/kx_ipc.h"
#include "utils/kx_exception.h"

class memory_connection_t : public kavex::ipc::KxIPC {
public:
    // Any number a descriptor could have: the servers hand it to handlers.
    static const int descriptor = 1000;

    memory_connection_t() : KxIPC(boost::shared_ptr<kavex::ipc::io_service_runner_t>()) { SetConnected(true); }

    std::string input;
    size_t taken = 0;
    std::string output;
    bool closed = false;

    bool Create() override { return false; }
    bool Connect(const kavex::base::KxTimeout&, kavex::ipc::KxSessionPoolManager*) override { return false; }
    void Listen(int) override { throw kavex::base::KxException("memory connection: no listening"); }
    boost::shared_ptr<kavex::ipc::KxIPC> Accept(int, const kavex::base::KxTimeout&) override {
        throw kavex::base::KxException("memory connection: no accepting");
    }
    boost::shared_ptr<kavex::ipc::KxIPC> Clone() const override {
        throw kavex::base::KxException("memory connection: no cloning");
    }
    void Send(const boost::asio::const_buffer& buffer, const kavex::base::KxTimeout&) override {
        Require("memory connection: Send");
        output.append(static_cast<const char*>(buffer.data()), buffer.size());
    }
    void Receive(const boost::asio::mutable_buffer& buffer, const kavex::base::KxTimeout&) override {
        Require("memory connection: Receive");
        const size_t n = std::min(buffer.size(), input.size() - taken);
        if (n)
            std::memcpy(buffer.data(), input.data() + taken, n);
        taken += n;
        if (n < buffer.size()) {
            SetConnected(false);
            throw kavex::base::KxSystemError("memory connection: Receive", EPIPE);
        }
    }
    bool SendFile(const char*, long, long, const kavex::base::KxTimeout&) override { return false; }
    void Close() override {
        closed = true;
        SetConnected(false);
    }
    int GetFileHandle() const override { return closed ? -1 : descriptor; }

private:
    void Require(const char* where) const {
        if (closed)
            throw kavex::base::KxSystemError(where, EBADF);
    }
};
