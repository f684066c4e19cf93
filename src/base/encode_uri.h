#pragma once
#include <string>

namespace pel {

// A local path for what the file manager hands over: a text that begins
// with "file:///" is a URI, whose percent escapes are decoded and whose
// "file://" is cut; the desktop icons "x-nautilus-desktop:///computer" and
// "x-nautilus-desktop:///home", exactly so, become "/" and the home
// directory. Any other text is a path and comes back unchanged (a
// "file:///" inside it, or a '%', is part of a name); nothing is trimmed.
// Throws uri_error_t (base/uri_error.h) for a text that names no file
// here: one that holds a zero byte; one that begins with "file://" and has
// an escape that is not '%' and two hexadecimal digits, one for a zero byte
// or for a '/', or names a place on another computer; any other desktop
// address. A URI is never read as some other name.
std::string encode_uri(const std::string& text);

} // namespace pel
