/*
 * Owns one descriptor, or -1 for none: moves hand it over and leave the source at -1, and reset or
 * the destructor closes it, so each owned descriptor is closed once.
 */
#pragma once
// An open file descriptor that is closed when it goes out of scope.
#include <unistd.h>

#include <utility>

namespace fileact {

class unique_fd_t {
public:
    unique_fd_t() = default;
    explicit unique_fd_t(int fd) : fd_(fd) {}
    unique_fd_t(unique_fd_t&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    unique_fd_t& operator=(unique_fd_t&& other) noexcept {
        // A self-move must not close the descriptor it would keep.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    unique_fd_t(const unique_fd_t&) = delete;
    unique_fd_t& operator=(const unique_fd_t&) = delete;
    ~unique_fd_t() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace fileact
