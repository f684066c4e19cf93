#pragma once
// What lets root's program look later whether a file it left in the person's
// folder is still there, whatever the person renamed it to: the file
// system's handle of it (name_to_handle_at), which only that very file
// answers, never one made since at its freed inode (the handle holds the
// inode's generation). Opened again by root alone (open_by_handle_at needs
// CAP_DAC_READ_SEARCH), and only to look.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

namespace fileact {

struct file_handle_t {
    // The file system, as the file's st_dev: a handle means nothing on
    // another one.
    uint64_t device = 0;
    int type = 0;
    std::string bytes;

    bool operator==(const file_handle_t& o) const { return device == o.device && type == o.type && bytes == o.bytes; }
};

// The most bytes a handle has (the kernel's MAX_HANDLE_SZ).
const std::size_t most_handle_bytes = 128;

// The open file's handle (any descriptor, O_PATH too); none where its file
// system gives none (ramfs, some network file systems).
boost::optional<file_handle_t> handle_of(int fd);

enum class handle_look_t {
    // The file is still there, its status in `status` (its birth time
    // asked for too: file_identity_t::statx_mask).
    there,
    // No file answers the handle any more: it was removed.
    gone,
    // Nothing can be told (another file system than the folder's, an error).
    unknown,
};

// Looks for the file through `folder`, any open folder on its file system.
handle_look_t look_by_handle(const file_handle_t& handle, int folder, struct statx& status);

// "DEVICE TYPE HEX", and back; none for any other text.
std::string handle_text(const file_handle_t& handle);
boost::optional<file_handle_t> parse_handle(const std::string& text);

} // namespace fileact
