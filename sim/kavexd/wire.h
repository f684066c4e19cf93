#pragma once
// Reading requests from and writing replies to one client connection:
// big-endian 32-bit words and length-prefixed byte strings.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The client hung up, or sent something this stand-in refuses.
struct peer_gone_t {};

class peer_t {
public:
    // Keeps every byte read for take_received() when recording.
    peer_t(int fd, bool recording) : fd_(fd), recording_(recording) {}

    // Reads one request word; returns false on a clean end of stream.
    bool read_request_word(uint32_t& word);
    uint32_t read_u32();
    std::string read_bytes(uint64_t limit);

    // Every byte read since the last call.
    std::string take_received();

    void send(const std::string& bytes);

private:
    void read_exact(char* p, size_t n);
    // Reads what is there into the buffer; false at the end of the stream.
    bool fill();

    int fd_;
    bool recording_;
    std::string received_;
    char buffer_[64 * 1024];
    size_t begin_ = 0;
    size_t end_ = 0;
};

// A reply being built.
class reply_t {
public:
    reply_t& u32(uint32_t v);
    reply_t& bytes(const std::string& s);
    reply_t& list(const std::vector<std::string>& items);
    const std::string& data() const { return data_; }

private:
    std::string data_;
};

} // namespace sim
