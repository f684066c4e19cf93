#pragma once
#include <string>

namespace hubsetup {

// A server port as text, as the script prints it or the port field shows
// it: the number when the text is a plain decimal number from 1 to 65535,
// else 0, which OK refuses.
int port_of(const std::string& text);

} // namespace hubsetup
