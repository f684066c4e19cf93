#ifndef KAVEX_IPC_KX_BOUNDED_COUNT_H
#define KAVEX_IPC_KX_BOUNDED_COUNT_H

#include <cstdint>
#include <string>

#include "ipc/kx_pdu.h"

namespace kavex {
namespace ipc {

// Reads the count of entries that follows. A count beyond the library's list
// bound fails with KxSystemError (EMSGSIZE) and closes the unit's connection:
// the rest of the stream cannot be skipped safely. `operation` begins the text.
uint32_t ReadBoundedCount(KxPDU* unit, const std::string& operation);

} // namespace ipc
} // namespace kavex

#endif
