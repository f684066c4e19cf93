#pragma once
// Points the user's scanning daemon at the system's virus bases and engine
// (central-protection mode) or back at the user's own copies.
#include <string>

namespace pel {

// ini: the per-user engine configuration. Throws when the configuration
// cannot be loaded or stored and, switching back, when the per-user engine
// cannot be replaced; a base file that cannot be deleted or copied is logged
// and skipped.
void switch_bases(const std::string& ini, bool es_mode);

} // namespace pel
