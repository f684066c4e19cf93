#include "hubsetup/port_text.h"

namespace hubsetup {

int port_of(const std::string& text) {
    // At most five digits keeps stoi in range. "70000" passes this check but gives 0, and so does
    // "0" itself.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int port = std::stoi(text);
    return port <= 65535 ? port : 0;
}

} // namespace hubsetup
