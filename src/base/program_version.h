#pragma once
// The program's version, as the About box, the start-up line and --version
// show it.

namespace pel {

inline const char* const program_version = "6.0.2.3";

} // namespace pel
