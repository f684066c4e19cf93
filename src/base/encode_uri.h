#pragma once
#include <string>

namespace pel {

// A local path for what the file manager hands over: a "file:///" URI loses
// its percent escapes and its "file://" prefix; the desktop icons
// "x-nautilus-desktop:///computer" and ".../home" become "/" and the home
// directory. Anything else comes back unchanged; nothing is trimmed.
std::string encode_uri(const std::string& text);

} // namespace pel
