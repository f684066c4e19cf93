#pragma once
// A file or a folder of the per-user temporary folder that root's program
// writes into or moves a file into: made there exclusively by the program
// and held open from then on, so that what the program reads afterwards
// comes through the descriptor from what it made, never from whatever the
// name leads to by then. No name is reserved and given up for root's
// program to take.
#include <string>

#include "fileact/unique_fd.h"

namespace pel_actions {

class held_tmp_t {
public:
    // A new empty file of mode 0600, open for reading and writing, its name
    // starting with `prefix` and six letters or digits; throws pel_error_t.
    static held_tmp_t file(const char* prefix);
    // A new empty folder of mode 0700, named the same way; throws pel_error_t.
    static held_tmp_t folder(const char* prefix);

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }
    // Takes the name away: a file's whatever it names by now (a scratch
    // name of ours, never followed), a folder only while it is empty.
    // Never throws.
    void remove() const;

private:
    held_tmp_t(const std::string& path, fileact::unique_fd_t fd, bool folder);

    std::string path_;
    fileact::unique_fd_t fd_;
    bool folder_ = false;
};

} // namespace pel_actions
