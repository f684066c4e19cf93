/*
 * Gives a test a library connection that is wired to a plain descriptor, so it can feed in exact
 * bytes and check them without a server. The constructor makes a Unix stream socket pair and wraps
 * one end in a connection created with an empty local address, marked nonblocking and connected.
 * The other end stays open as `peer`. The free helpers at the end convert between byte lists,
 * readable hex and raw strings, to build and compare wire bytes.
 */
#ifndef KAVEX_TESTS_IPC_KX_SOCKET_PAIR_H
#define KAVEX_TESTS_IPC_KX_SOCKET_PAIR_H

#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_unix_socket.h"

// A connected pair of Unix stream sockets: one end a library connection, the
// other a plain descriptor the test writes hand-made bytes to and reads what
// the library sent from.
class KxSocketPair {
public:
    KxSocketPair()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            throw std::runtime_error("socketpair failed");
        connection = kavex::ipc::KxIpcFactorySingleton::instance()->CreateIPC("", "local:");
        auto* socket = dynamic_cast<kavex::ipc::KxSocket*>(connection.get());
        // The descriptor and the connected flag are set by hand in place of Connect(), so the
        // empty address is never resolved.
        socket->SetFileHandle(fds[0]);
        socket->SetNonblock();
        socket->SetConnected(true);
        peer = fds[1];
    }
    ~KxSocketPair()
    {
        // ClosePeer leaves -1 here, so the descriptor is never closed twice.
        if (peer >= 0)
            close(peer);
    }

    void PeerWrites(const std::string& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            // write may take only part of the bytes, so the loop sends the rest; a write of 0 or a
            // failed write throws instead of looping forever.
            const ssize_t n = write(peer, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                throw std::runtime_error("peer write failed");
            done += static_cast<size_t>(n);
        }
    }

    // Everything the library has sent so far (the peer end is drained).
    std::string PeerReadsAll() const
    {
        std::string out;
        char buf[65536];
        for (;;) {
            // With MSG_DONTWAIT, recv fails as soon as nothing is queued, which ends the loop, and
            // a closed library end gives 0. Either way only bytes already sent are returned.
            const ssize_t n = recv(peer, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    std::string PeerReads(size_t n) const
    {
        std::string out(n, '\0');
        size_t done = 0;
        while (done < n) {
            // Blocks until exactly n bytes have arrived; an end of stream before that throws.
            const ssize_t got = read(peer, &out[done], n - done);
            if (got <= 0)
                throw std::runtime_error("peer read failed");
            done += static_cast<size_t>(got);
        }
        return out;
    }

    void ClosePeer()
    {
        // After this the library end sees end of stream, or a broken pipe when it writes.
        close(peer);
        peer = -1;
    }

    boost::shared_ptr<kavex::ipc::KxIPC> connection;
    int peer = -1;
};

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Hex digits to bytes; blanks and '|' between fields are for the reader.
inline std::string Unhex(const std::string& hex)
{
    std::string digits;
    for (char c : hex)
        if (c != ' ' && c != '|')
            digits.push_back(c);
    std::string out;
    // Digits are taken in pairs, and a lone digit left over at the end is dropped: "ab c" gives
    // the single byte 0xab.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // High nibble first, in lower case: the byte 0x2f gives "2f".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

#endif
