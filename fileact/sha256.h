#pragma once
// SHA-256 of a content read a piece at a time: what root's program records
// of a file it takes, so that it gives back owner and mode only to that
// same content, whoever has held the file meanwhile.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fileact {

class sha256_t {
public:
    sha256_t();
    void update(const void* data, std::size_t size);
    // The digest as 64 lower-case hexadecimal digits; the object is spent.
    std::string hex();

private:
    void block(const unsigned char* p);

    uint32_t state_[8];
    unsigned char buffer_[64];
    std::size_t buffered_ = 0;
    uint64_t length_ = 0;
};

// The digest of what an open file holds, read from its start; throws
// act_failure_t (read).
std::string digest_of(int fd);

} // namespace fileact
