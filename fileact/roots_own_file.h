#pragma once
// A file root's program made and left behind (the copy a move or a backup
// put in the person's folder, the new file a restore named at its place),
// looked at again by a later run, with nothing of root's open on it any
// more: the file system may have given its inode number to a new file since,
// which anyone who may write that folder can make with the same size and
// time of change. It is root's own only as root left it, compared whole:
// device, inode, size, time of change, the birth where the file system keeps
// one (file_identity_t::kept_since), and the owner root gave it, which no
// file the person makes can have.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fileact/file_identity.h"

namespace fileact {

// `found`: a look with file_identity_t::statx_mask.
bool is_roots_own(const struct statx& found, const file_identity_t& left, uint32_t owner);
// The entry `name` of the open folder, a link not followed.
bool is_roots_own(int folder, const std::string& name, const file_identity_t& left, uint32_t owner);

} // namespace fileact
