#ifndef KAVEX_UTILS_KX_ERRNO_H
#define KAVEX_UTILS_KX_ERRNO_H

#include <string>

namespace kavex {
namespace base {

// The system's description of an error number, safe to call from any thread.
std::string ErrnoText(int error_number);

} // namespace base
} // namespace kavex

#endif
