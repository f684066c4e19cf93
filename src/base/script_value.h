#pragma once
// Values that pass between the program, the agent configuration dialog and
// the agent configuration script. The script stores each value as one line
// and the agent reads the login and the password as two, so a line break (or
// any other control character) inside a value would be taken as something
// else by whoever reads it next.
#include <string>

namespace pel_utils {

// The text holds a control character: U+0000 to U+001F or U+007F to U+009F
// (line feed, carriage return, tab, next line, ...), looked for in the
// characters of a UTF-8 text and in the bytes of any other.
bool has_control_character(const std::string& text);

// A value as the script printed it: the text without its closing line
// breaks. False when what is left would not come back unchanged through a
// field that shows it: a line break or another control character in it, or
// no UTF-8; `value` is then left as it was.
bool script_value(const std::string& output, std::string& value);

} // namespace pel_utils
