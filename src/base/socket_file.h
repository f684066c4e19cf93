#pragma once
// The file of a socket the program bound, told apart by its device and inode
// from anything put at its path later, so that at its end the program takes
// away its own socket and nobody else's file.
#include <sys/types.h>

#include <string>

namespace pel {

class socket_file_t {
public:
    // Notes nothing: remove() does nothing.
    socket_file_t() = default;
    // Notes what is at `path` now: made right after binding, it notes the
    // socket. Nothing there, nothing is noted.
    explicit socket_file_t(const std::string& path);

    // Unlinks the path when it still is the socket noted; leaves anything
    // else there alone. Never throws.
    void remove() const;

private:
    std::string path_;
    bool noted_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

} // namespace pel
