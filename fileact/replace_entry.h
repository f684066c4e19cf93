#pragma once
// Puts a new content in the place of the judged file, only while it is that
// file with the content that was judged (device, inode, size and time of
// change). The new file is made in the same folder without a name where the
// file system allows it (O_TMPFILE), made the original's owner's with mode
// 0600 and none of what the folder gave it before its first byte, written,
// given the original's mode and extended attributes (its access control list
// among them, and no other), synced, and only then linked at a private name,
// right before it is exchanged with the entry: a process ended while it
// writes leaves nothing in the folder. What the exchange took out must be the judged
// file, and what it put in our new file, or the exchange is undone. The
// judged file is then unlinked from the private name.
#include <functional>
#include <string>

#include "fileact/act_names.h"
#include "fileact/file_identity.h"

namespace fileact {

// Writes the new content into the descriptor; throws act_failure_t.
typedef std::function<void(int)> content_writer_t;

// Throws act_failure_t, the file then as it was and nothing of ours left;
// step owner (EPERM), before anything is written, when the process may not
// give a new file the original's user and group. Returns the identity of
// the new file, now at the path. `names`: the private name the new file
// takes before the exchange (and the judged file after it, until it goes),
// told before it is taken; the new file, written and synced, told right
// before it gets that name (see act_names.h). Without `privileges` the new
// file gets no set-ID bit and no file capabilities (file_attributes.h).
file_identity_t replace_entry(const std::string& path, const file_identity_t& judged, const content_writer_t& write,
                              const act_names_t& names = act_names_t(), bool privileges = true);

} // namespace fileact
