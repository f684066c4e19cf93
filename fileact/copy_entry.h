#pragma once
// A copy of the judged file under a new name of another folder, made there
// exclusively: for a backup before an action, and for a move across two
// file systems. The copy has its name only once it is whole: it is written
// without a name where the file system allows it and named at the end, so
// that a process ended in the middle leaves nothing at the name.
#include <string>

#include <boost/optional.hpp>

#include "fileact/act_names.h"
#include "fileact/file_handle.h"
#include "fileact/file_identity.h"

namespace fileact {

class sha256_t;

// What the copy becomes: root makes what it moves into a person's folder
// that person's.
struct copy_owner_t {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0600;
};

struct copy_options_t {
    // The copy takes the original's extended attributes (never its
    // capabilities with `give_to`) and times; without `give_to` its owner
    // and mode too; otherwise it stays the copier's, mode 0600.
    bool keep_attributes = false;
    // The copy takes the original's times alone: a backup, from which a
    // restore gives the file back its own time of change.
    bool keep_times = false;
    // Made that owner's, group's, mode 0600 and without anything its folder
    // gave it before its first byte, then given that mode through its
    // descriptor, before it has a name, and no file capabilities: another
    // user's copy is never readable by the person on its way.
    boost::optional<copy_owner_t> give_to;
    // With `give_to` and `keep_attributes`: the original's access control
    // list too (the copy is the owner's own file), otherwise none.
    bool keep_acl = false;
    // Takes every byte copied.
    sha256_t* digest = nullptr;
    // Gets the copy's handle (file_handle.h), taken through its own
    // descriptor once it is whole, before it has a name: whatever is done
    // to the name after, it names that very file. None where the file
    // system gives none.
    boost::optional<file_handle_t>* handle = nullptr;
};

// Throws act_failure_t; a copy begun is removed again. Returns the copy's
// identity. `names`: told of the copy before it gets its name
// (before_link), and of the private name it is written under where the
// file system cannot make a file without a name (before_part; without
// that hook it is written at its name).
file_identity_t copy_entry(const std::string& path, const file_identity_t& judged, const std::string& to_folder,
                           const std::string& to_name, const copy_options_t& options,
                           const act_names_t& names = act_names_t());
// The same from a folder already reached.
file_identity_t copy_judged(int folder, const std::string& name, const file_identity_t& judged, int to_folder,
                            const std::string& to_name, const copy_options_t& options,
                            const act_names_t& names = act_names_t());

} // namespace fileact
