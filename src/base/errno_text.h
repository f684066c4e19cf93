#pragma once
// The system's description of an errno value, safe on any thread.
#include <cstring>
#include <string>

namespace pel_utils {

inline std::string errno_text(int err) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be buf.
    return strerror_r(err, buf, sizeof buf);
}

} // namespace pel_utils
