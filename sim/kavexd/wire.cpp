/*
 * Frames the protocol over one socket. peer_t reads through a 64 KiB buffer whose unread part runs
 * from begin_ to end_, refilling only when it is empty. When recording, it copies each byte it
 * hands out into received_ until take_received empties it. reply_t appends big-endian words,
 * length-prefixed strings and count-prefixed lists into one string to send.
 */
#include "wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

bool peer_t::fill() {
    ssize_t got;
    do {
        got = ::read(fd_, buffer_, sizeof buffer_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    begin_ = 0;
    end_ = static_cast<size_t>(got);
    return true;
}

// Any shortfall, whether end of stream or a read error, throws peer_gone_t, so callers never see a
// partial field.
void peer_t::read_exact(char* p, size_t n) {
    while (n) {
        if (begin_ == end_ && !fill())
            throw peer_gone_t();
        const size_t piece = std::min(n, end_ - begin_);
        std::memcpy(p, buffer_ + begin_, piece);
        if (recording_)
            received_.append(p, piece);
        begin_ += piece;
        p += piece;
        n -= piece;
    }
}

bool peer_t::read_request_word(uint32_t& word) {
    if (begin_ == end_ && !fill())
        return false;
    word = read_u32();
    return true;
}

uint32_t peer_t::read_u32() {
    unsigned char b[4];
    read_exact(reinterpret_cast<char*>(b), 4);
    // Big-endian: bytes 00 00 01 02 give 258.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

std::string peer_t::read_bytes(uint64_t limit) {
    const uint32_t n = read_u32();
    // Checked before allocating, so an announced length cannot force a huge string.
    if (n > limit)
        throw peer_gone_t();
    std::string s(n, '\0');
    if (n)
        read_exact(&s[0], n);
    return s;
}

std::string peer_t::take_received() {
    std::string out;
    out.swap(received_);
    return out;
}

void peer_t::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw peer_gone_t();
        done += static_cast<size_t>(n);
    }
}

reply_t& reply_t::u32(uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    data_.append(b, 4);
    return *this;
}

reply_t& reply_t::bytes(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    data_ += s;
    return *this;
}

reply_t& reply_t::list(const std::vector<std::string>& items) {
    u32(static_cast<uint32_t>(items.size()));
    for (const std::string& s : items)
        bytes(s);
    return *this;
}

} // namespace sim
