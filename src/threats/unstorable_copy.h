#pragma once
// What keeps the Quarantine from taking a copy the person must store, known
// before the store is tried: the store's own failure would name only the
// copy and the system's word ("Permission denied").
#include <string>

#include <boost/optional.hpp>

namespace pel_actions {

// Why the person cannot store the file at `path`: another user's file (root's
// copy, which only its owner may read) for a Quarantine on another file
// system, where it can only be copied in. None otherwise, also when the
// file or the Quarantine cannot be looked at: the store then says why.
boost::optional<std::string> why_unstorable(const std::string& path);

} // namespace pel_actions
