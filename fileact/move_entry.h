#pragma once
// Moves the judged file from its path to a new name of another folder, and
// nothing else: renamed without replacing anything there, looked at there,
// and put back when it is not the judged file. Across two file systems it
// is copied with its owner, mode, extended attributes and times, and then
// removed as remove_entry does. The whole identity is compared before the
// rename, device and inode at the new name after it.
#include <sys/types.h>

#include <string>

#include <boost/optional.hpp>

#include "fileact/file_identity.h"

namespace fileact {

// What the moved file becomes where it arrived: root makes what it moves
// into a person's folder that person's.
struct moved_owner_t {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0600;
};

// Throws act_failure_t. Returns the identity of the file at its new name.
file_identity_t move_entry(const std::string& path, const file_identity_t& judged, const std::string& to_folder,
                           const std::string& to_name);
// The same into a folder already reached. With `give_to`, the file that
// arrived gets that owner, group and mode through a descriptor of its own
// (never through a name) before the move counts as done; should it not,
// it goes back.
file_identity_t move_entry(const std::string& path, const file_identity_t& judged, int to_folder,
                           const std::string& to_name, const boost::optional<moved_owner_t>& give_to = boost::none);

} // namespace fileact
