#pragma once
// A file's new content written beside it and synced, and put in its place
// only when asked: several files can be made ready before any of them
// changes, so that a failure on one leaves all of them as they were.
#include <sys/types.h>

#include <string>

namespace pel_utils {

class file_aside_t {
public:
    // Writes content to a temporary file beside path, with exactly `mode`
    // whatever the umask, and syncs it. A directory standing at path fails
    // here (EISDIR), as its rename would. Throws boost::system::system_error
    // (errno, text naming the path) and leaves nothing behind.
    file_aside_t(const std::string& path, const std::string& content, mode_t mode);
    // Removes the temporary file unless it was put in place.
    ~file_aside_t();
    file_aside_t(const file_aside_t&) = delete;
    file_aside_t& operator=(const file_aside_t&) = delete;

    // Renames the temporary file over path, then syncs the directory. Throws
    // boost::system::system_error; path is then as it was.
    void put_in_place();

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string temporary_;
};

// Whether `name` is the name this class gives the temporary file of a file
// named `file_name` in the same folder (the base names, without a folder):
// the one a store that was ended before its rename leaves behind.
bool is_aside_name(const std::string& name, const std::string& file_name);

} // namespace pel_utils
