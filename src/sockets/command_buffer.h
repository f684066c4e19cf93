#pragma once
// The bytes of one command as a peer's connection brings them, read without
// waiting on it: whether they make a whole command yet is looked at again
// only once enough has come for the token that was missing, so that a
// command of a megabyte is not read through again for every few kilobytes of
// it, and never so often that the looks cost more than a few times what
// came.
#include <cstddef>
#include <string>

namespace kavex {
namespace ipc {

class command_buffer_t {
public:
    enum class state_t {
        // More must come.
        partial,
        // text() holds a whole command.
        whole,
        // Not a command, or a larger one than taken: error() says why.
        bad,
    };

    // Takes commands of at most `cap` bytes.
    explicit command_buffer_t(std::size_t cap);

    void append(const char* bytes, std::size_t n);
    std::size_t size() const { return bytes_.size(); }

    // Whether the bytes so far make a whole command. `ended`: nothing more
    // will come (the peer closed its side, or is given up on), so a number at
    // the very end is whole, and a command cut short is bad.
    state_t look(bool ended);

    // The archive text of the whole command.
    std::string text() const { return bytes_.substr(0, consumed_); }
    // The reader's words for a bad command.
    const std::string& error() const { return error_; }

private:
    std::size_t cap_;
    std::string bytes_;
    state_t state_;
    // Below this size, the command cannot be whole: the last look ran out
    // of bytes there.
    std::size_t needed_;
    // The bytes looked through so far, in all looks.
    std::size_t looked_;
    std::size_t consumed_;
    std::string error_;
};

} // namespace ipc
} // namespace kavex
