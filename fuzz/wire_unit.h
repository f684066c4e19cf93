#pragma once
// A message-library field reader whose connection delivers given bytes: one
// end of a socket pair is the library's connection, the other is written with
// the bytes and then shut, so a read past them fails as a peer hang-up does.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ipc/kx_ddp_unit.h"
#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_unix_socket.h"
#include "utils/kx_timeout.h"

class wire_unit_t {
public:
    // Bytes beyond what a socket pair buffers would need a writer thread.
    static const size_t max_bytes = 64 * 1024;

    explicit wire_unit_t(const std::string& bytes) {
        int fds[2];
        if (bytes.size() > max_bytes || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            std::abort();
        connection_ = kavex::ipc::KxIpcFactorySingleton::instance()->CreateIPC("", "local:");
        auto* socket = dynamic_cast<kavex::ipc::KxSocket*>(connection_.get());
        if (!socket)
            std::abort();
        socket->SetFileHandle(fds[0]);
        socket->SetNonblock();
        socket->SetConnected(true);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                std::abort();
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        unit.SetTransport(connection_);
        // Every byte is there already: the time-out only guards a bug.
        unit.SetDeadline(kavex::base::KxDeadline(kavex::base::KxTimeout(60, kavex::base::KxTimeout::Seconds)));
    }
    ~wire_unit_t() { connection_->Close(); }

    kavex::ipc::KxDdpUnit unit;

private:
    boost::shared_ptr<kavex::ipc::KxIPC> connection_;
};
