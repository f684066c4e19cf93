#pragma once
// Moves the judged file from its path to a new name of another folder, and
// nothing else: renamed without replacing anything there, looked at there,
// and put back when it is not the judged file. Across two file systems it
// is copied with its owner, mode, extended attributes and times, named at
// its new name only once whole (copy_entry.h), and then removed as
// remove_entry does, under the names `names` tells. The whole identity is
// compared before the rename, device and inode at the new name after it.
#include <sys/types.h>

#include <string>

#include <boost/optional.hpp>

#include "fileact/act_names.h"
#include "fileact/copy_entry.h"
#include "fileact/file_identity.h"

namespace fileact {

// What the moved file becomes where it arrived: root makes what it moves
// into a person's folder that person's.
typedef copy_owner_t moved_owner_t;

struct move_options_t {
    // The file that arrived gets that owner, group and mode, and no file
    // capabilities.
    boost::optional<moved_owner_t> give_to;
    // Copied whole and named, then removed from its path, and never
    // renamed: a file that must not arrive with the mode and the names it
    // has (another user's file, which no cut may leave readable where it
    // arrives).
    bool copy = false;
    // A copy keeps the original's extended attributes (never its
    // capabilities with `give_to`); without them it keeps only its times.
    bool keep_xattrs = true;
    // A copy with `give_to` keeps the original's access control list: the
    // file is that owner's own (see copy_options_t).
    bool keep_acl = false;
    // Takes every byte of a copy.
    sha256_t* digest = nullptr;
    // Gets a copy's handle (copy_options_t::handle); left as it is where
    // the file is renamed.
    boost::optional<file_handle_t>* handle = nullptr;
};

// Throws act_failure_t. Returns the identity of the file at its new name.
file_identity_t move_entry(const std::string& path, const file_identity_t& judged, const std::string& to_folder,
                           const std::string& to_name, const act_names_t& names = act_names_t());
// The same into a folder already reached. With `give_to`, the file that
// arrived gets that owner, group and mode through a descriptor of its own
// (never through a name) before the move counts as done; should it not,
// it goes back. A file with other names (hard links) is never given away:
// with `give_to`, a copy of it goes, whole before it is named and given
// that owner, and the judged name is removed; the file stays at its other
// names as it was.
file_identity_t move_entry(const std::string& path, const file_identity_t& judged, int to_folder,
                           const std::string& to_name, const boost::optional<moved_owner_t>& give_to = boost::none,
                           const act_names_t& names = act_names_t());
file_identity_t move_entry(const std::string& path, const file_identity_t& judged, int to_folder,
                           const std::string& to_name, const move_options_t& options,
                           const act_names_t& names = act_names_t());

} // namespace fileact
