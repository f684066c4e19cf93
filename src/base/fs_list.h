#pragma once
// The mounted file systems, grouped as local, special and remote, and the
// test for paths on remote file systems.
#include <string>
#include <vector>

namespace pel_utils {

struct fs_desc_t {
    std::string device; // the mounted source
    std::string type;   // the file-system type
    std::string mount_point;
};

struct fs_list_t {
    std::vector<fs_desc_t> local;
    std::vector<fs_desc_t> special;
    std::vector<fs_desc_t> remote;
};

// Groups the lines "<device> on <mount point> type <type> <options>" of the
// output of mount; other lines are skipped. Remote: the device holds ':' or
// the type is smbfs or cifs; special: a pseudo file-system type or a device
// not beginning with '/'; local: the rest.
fs_list_t parse_fs_list(const std::string& mount_output);

// Runs "mount" (found in PATH, no shell) and groups its output; a failure
// to start it passes the runner's exception on. Inside an fs_list_scope_t
// of the calling thread, only the scope's first call runs it.
fs_list_t get_fs_list();

// One reading of the mount table for a piece of work that asks for it many
// times (a tree filled row by row, a set of lists refreshed together): while
// a scope lives, get_fs_list() on its thread answers with the table read at
// its first call. Scopes nest; an inner one shares the outer one's reading.
// A reading that fails is not kept, so the next call tries again.
class fs_list_scope_t {
public:
    fs_list_scope_t();
    ~fs_list_scope_t();
    fs_list_scope_t(const fs_list_scope_t&) = delete;
    fs_list_scope_t& operator=(const fs_list_scope_t&) = delete;

private:
    friend fs_list_t get_fs_list();
    static fs_list_t get();

    struct reading_t;
    // The reading of the outermost scope alive on this thread.
    static thread_local reading_t* current_;
    reading_t* own_; // null in an inner scope
};

// The mount points of the remote group, in mount order.
std::vector<std::string> get_remote_paths();

// The members of paths, in their order, that are a remote mount point or
// lie beneath one.
std::vector<std::string> get_selected_remote_paths(const std::vector<std::string>& paths);

} // namespace pel_utils
