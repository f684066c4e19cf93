#include "sockets/command_buffer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <streambuf>

#include "sockets/ipc_command.h"

namespace kavex {
namespace ipc {

namespace {

// Looking through the bytes again costs what came so far: the looks of one
// command cost at most this many times its size, and this much more, so that
// a peer sending a byte at a time makes no more work than one sending it all
// at once. A command's few writes cost a handful of looks.
const std::size_t looks_per_byte = 8;
const std::size_t looks_allowance = 64 * 1024;

// The bytes so far, as a stream that ends where they end, and which tells
// whether a reader looked past that end, and how far it wanted to go.
class bytes_so_far_t : public std::streambuf {
public:
    bytes_so_far_t(const char* bytes, std::size_t n) {
        char* begin = const_cast<char*>(bytes);
        setg(begin, begin, begin + n);
    }

    bool ran_out() const { return ran_out_; }
    std::size_t wanted() const { return wanted_; }
    std::size_t consumed() const { return static_cast<std::size_t>(gptr() - eback()); }

protected:
    int_type underflow() override {
        ran_out_ = true;
        wanted_ = std::max(wanted_, consumed() + 1);
        return traits_type::eof();
    }

    std::streamsize xsgetn(char* s, std::streamsize n) override {
        const std::streamsize left = egptr() - gptr();
        const std::streamsize k = std::min(n, left);
        if (k > 0) {
            std::memcpy(s, gptr(), static_cast<std::size_t>(k));
            setg(eback(), gptr() + k, egptr());
        }
        if (k < n) {
            ran_out_ = true;
            wanted_ = std::max(wanted_, consumed() + static_cast<std::size_t>(n - k));
        }
        return k;
    }

private:
    bool ran_out_ = false;
    std::size_t wanted_ = 0;
};

} // namespace

command_buffer_t::command_buffer_t(std::size_t cap)
    : cap_(cap), state_(state_t::partial), needed_(0), looked_(0), consumed_(0) {}

void command_buffer_t::append(const char* bytes, std::size_t n) {
    if (state_ == state_t::partial)
        bytes_.append(bytes, n);
}

command_buffer_t::state_t command_buffer_t::look(bool ended) {
    if (state_ != state_t::partial)
        return state_;
    // Past the cap the reader refuses what it has; below what the last look
    // missed, nothing new can come of looking.
    if (!ended && bytes_.size() <= cap_) {
        if (bytes_.size() < needed_ || looked_ + bytes_.size() > looks_per_byte * bytes_.size() + looks_allowance)
            return state_;
    }
    looked_ += bytes_.size();
    bytes_so_far_t in(bytes_.data(), bytes_.size());
    try {
        read_command(in, cap_);
        // A number read up to the end may go on in the bytes still to come,
        // as a reader that waits on its peer would see.
        if (in.ran_out() && !ended) {
            needed_ = bytes_.size() + 1;
            return state_;
        }
        consumed_ = in.consumed();
        state_ = state_t::whole;
    } catch (const std::exception& e) {
        // Whatever went wrong after a look past the end may be mended by
        // what comes next.
        if (in.ran_out() && !ended) {
            needed_ = std::max(in.wanted(), bytes_.size() + 1);
            return state_;
        }
        error_ = e.what();
        state_ = state_t::bad;
    }
    return state_;
}

} // namespace ipc
} // namespace kavex
