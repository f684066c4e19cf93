#pragma once
// A file restored from the Quarantine whose owner and group the person could
// not give back (another user's file, moved in by root): root gives them,
// asked as for any action of root's (root_file_act.h), with its mode but
// never a set-user-ID or set-group-ID bit. Its report and a look at the file
// say whether it did; the journal says either way, so that the person knows
// whose the file is now. GTK thread only; returns at once.
#include <cstdint>
#include <string>

#include "threats/file_identity.h"

namespace pel_actions {

void give_back_as_root(const std::string& path, const pel::file_identity_t& restored, uint32_t uid, uint32_t gid,
                       uint32_t mode);

} // namespace pel_actions
