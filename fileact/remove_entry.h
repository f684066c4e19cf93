#pragma once
// Removes the judged file from its path, and nothing else: the entry is
// first renamed to a private name of its folder, looked at there and only
// then unlinked; anything else found there is put back at its name. The
// whole identity is compared before the rename (a file written to since it
// was judged, or another file at its freed inode, is left), device and
// inode at the private name after it.
#include <string>

#include "fileact/act_names.h"
#include "fileact/file_identity.h"

namespace fileact {

// Throws act_failure_t. `names`: the private name the entry takes before it
// is unlinked (see act_names.h), told before it is taken and again before
// the unlink.
void remove_entry(const std::string& path, const file_identity_t& judged, const act_names_t& names = act_names_t());
// The same in a folder already reached.
void remove_judged(int folder, const std::string& name, const file_identity_t& judged,
                   const act_names_t& names = act_names_t());

} // namespace fileact
