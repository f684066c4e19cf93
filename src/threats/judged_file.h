#pragma once
// Before an action is done to a file a threat was found in: the file at the
// path must still be the one judged, compared whole (see
// fileact/file_identity.h), and which file that was must be known. When it
// is not so the action is refused, and the journal says "<action> <path> -
// the file changed since the threat was found in it" (or why the file could
// not be looked at). Remove and move compare on their own, right before
// they touch the file; a cure reads the file anew for the daemon, and only
// what it read may be replaced, so its look here keeps it to the file the
// person or the settings chose it for. GTK thread only.
#include <string>

#include <boost/optional.hpp>

#include "threats/file_identity.h"

namespace pel {

// Refuses the action on the path whose file is not known. `action` is
// untranslated ("cannot remove").
void refuse_unjudged(const char* action, const std::string& path);

// Whether the regular file at the path is `judged`; refuses the action when
// it is not, or when `judged` is none.
bool still_judged(const char* action, const std::string& path, const boost::optional<file_identity_t>& judged);

} // namespace pel
