#include "utils/kx_errno.h"

#include <cstring>

namespace kavex {
namespace base {

std::string ErrnoText(int error_number)
{
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not live in buf.
    return strerror_r(error_number, buf, sizeof buf);
}

} // namespace base
} // namespace kavex
