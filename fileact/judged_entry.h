#pragma once
// Looks at the entry of a folder that an action is about to touch: it must
// be the regular file that was judged, compared whole (device, inode, size,
// time of change and birth; see file_identity.h): a file written to since,
// or another file at the freed inode, is not the judged one.
#include <sys/stat.h>

#include <string>

#include "fileact/file_identity.h"
#include "fileact/unique_fd.h"

namespace fileact {

// Whether the entry, whatever it is, is the file `id` names (one device and
// inode): for a look after our own rename, which moves nothing else of it.
bool entry_is(int folder, const std::string& name, const file_identity_t& id);
// Throws act_failure_t: open (with the error) when there is no entry,
// changed when it is another file, the judged file changed, or no regular
// file.
void check_judged(int folder, const std::string& name, const file_identity_t& judged);
// The judged file opened for reading, never through a link, and its status.
unique_fd_t open_judged(int folder, const std::string& name, const file_identity_t& judged, struct stat& status);

} // namespace fileact
