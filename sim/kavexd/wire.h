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
    explicit peer_t(int fd) : fd_(fd) {}

    // Reads one request word; returns false on a clean end of stream.
    bool read_request_word(uint32_t& word);
    uint32_t read_u32();
    std::string read_bytes(uint64_t limit);

    // Every byte read since the last call.
    std::string take_received();

    void send(const std::string& bytes);

private:
    void read_exact(char* p, size_t n);

    int fd_;
    std::string received_;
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
