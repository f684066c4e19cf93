#pragma once
// File addresses dropped on a list that name no file (a malformed escape, a
// place on another computer): left out of the list, and the person told
// which and why, rather than some other name taken in their place. GTK
// thread only.
#include <vector>

#include "base/uri_error.h"

namespace pel_utils {

// Shows a box naming each refused address and why; nothing when none was.
void tell_refused_drops(const std::vector<pel::uri_error_t>& refused);

} // namespace pel_utils
