#pragma once
// Moves the judged file from its path to a new name of another folder, and
// nothing else: renamed without replacing anything there, looked at there,
// and put back when it is not the judged file. Across two file systems it
// is copied with its owner, mode, extended attributes and times, and then
// removed as remove_entry does. The whole identity is compared before the
// rename, device and inode at the new name after it.
#include <string>

#include "fileact/file_identity.h"

namespace fileact {

// Throws act_failure_t. Returns the identity of the file at its new name.
file_identity_t move_entry(const std::string& path, const file_identity_t& judged, const std::string& to_folder,
                           const std::string& to_name);

} // namespace fileact
