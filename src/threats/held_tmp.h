#pragma once
// A file or a folder of the per-user temporary folder that root's program
// writes into or moves a file into: made there exclusively by the program
// and held open from then on, so that what the program reads afterwards
// comes through the descriptor from what it made, never from whatever the
// name leads to by then. No name is reserved and given up for root's
// program to take. The folder it is made in is opened without following a
// link and held too: a link at ~/.kavex or its "tmp" makes nothing, and
// the name is taken away in the folder it was made in.
#include <functional>
#include <string>

#include "fileact/unique_fd.h"
#include "threats/own_folder.h"

namespace pel_actions {

class held_tmp_t {
public:
    // A new empty file of mode 0600, open for reading and writing, its name
    // starting with `prefix` and six letters or digits; throws pel_error_t
    // ("cannot write <the folder>: <why>").
    static held_tmp_t file(const char* prefix);
    // A new empty folder of mode 0700, named the same way; throws pel_error_t.
    static held_tmp_t folder(const char* prefix);
    // Whether `name` is one of those names, as the test of every private
    // name of ours tells it (fileact/private_name.h).
    static bool is_name(const std::string& name, const char* prefix);

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }
    // Takes the name away: a file's whatever it names by now (a scratch
    // name of ours, never followed), a folder only while it is empty.
    // Never throws.
    void remove() const;

private:
    held_tmp_t(own_folder_t tmp, const std::string& name, fileact::unique_fd_t fd, bool folder);
    // Made by `make` in the per-user temporary folder under a new name:
    // `make` returns the descriptor of what it made, or -1 with errno
    // (EEXIST: another name is tried).
    static held_tmp_t made(const char* prefix, bool folder, const std::function<int(int, const std::string&)>& make);

    own_folder_t tmp_;
    std::string name_;
    std::string path_;
    fileact::unique_fd_t fd_;
    bool folder_ = false;
};

} // namespace pel_actions
