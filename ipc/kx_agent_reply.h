#ifndef KAVEX_IPC_KX_AGENT_REPLY_H
#define KAVEX_IPC_KX_AGENT_REPLY_H

#include <cstdint>
#include <string>

#include "ipc/kx_pdu.h"

namespace kavex {
namespace relvo {
namespace detail {

// Reads the two header fields every agent reply begins with: the response
// type, which must be 2, and the response code, stored in code and required
// to be 1. Throws KxException with the message's texts otherwise.
void ReadReplyHeader(kavex::ipc::KxPDU* response, int32_t& code, const char* type_text, const char* code_text);

// Reads the count of entries that follows; a count beyond the library's list
// bound fails the read and closes the connection.
uint32_t ReadEntryCount(kavex::ipc::KxPDU* response, const char* operation);

// The caller's own process id where a message is given 0.
uint32_t OwnPidIfZero(uint32_t pid);

void LogParseFailure(const std::exception& e);

} // namespace detail
} // namespace relvo
} // namespace kavex

#endif
