#pragma once
// What an action on a file with other names (hard links) says of them: it
// takes away only the name it was asked on, and the file, the threat in it,
// stays at the others; a cure puts a new file at that name only, and the
// infected original stays at the others. Translated.
#include <cstdint>
#include <string>

namespace pel_actions {

// "the same file is still at N other names" ("1 other name"), or after a
// cure "the infected original is still at N other names"; empty when
// `others` is 0.
std::string other_names_text(uint32_t others, bool cured = false);

} // namespace pel_actions
