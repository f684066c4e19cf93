#pragma once
// Looks at the entry of a folder that an action is about to touch: it must
// be the regular file that was judged. `whole`: its size and time of change
// too (a cure, whose content must be the content that was cured); otherwise
// its device and inode only.
#include <sys/stat.h>

#include <string>

#include "fileact/file_identity.h"
#include "fileact/unique_fd.h"

namespace fileact {

// Whether the entry, whatever it is, is the file `id` names (one device and
// inode).
bool entry_is(int folder, const std::string& name, const file_identity_t& id);
// Throws act_failure_t: open (with the error) when there is no entry,
// changed when it is another file or no regular file.
void check_judged(int folder, const std::string& name, const file_identity_t& judged, bool whole);
// The judged file opened for reading, never through a link, and its status.
unique_fd_t open_judged(int folder, const std::string& name, const file_identity_t& judged, bool whole,
                        struct stat& status);

} // namespace fileact
