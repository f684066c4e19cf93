#pragma once
// A copy of the judged file under a new name of another folder, made there
// exclusively: for a backup before an action, and for a move across two
// file systems.
#include <string>

#include "fileact/file_identity.h"

namespace fileact {

struct copy_options_t {
    // The copy takes the original's owner, mode, extended attributes and
    // times; otherwise it stays the copier's, mode 0600.
    bool keep_attributes = false;
};

// Throws act_failure_t; a copy begun is removed again. Returns the copy's
// identity.
file_identity_t copy_entry(const std::string& path, const file_identity_t& judged, const std::string& to_folder,
                           const std::string& to_name, const copy_options_t& options);
// The same from a folder already reached.
file_identity_t copy_judged(int folder, const std::string& name, const file_identity_t& judged, int to_folder,
                            const std::string& to_name, const copy_options_t& options);

} // namespace fileact
