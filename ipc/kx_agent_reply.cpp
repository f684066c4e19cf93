/*
 * Free helpers for reading agent replies outside the KxAgentMessage class: the header check, a
 * bounded entry count, the own-pid default and the log line for a failed parse.
 */
#include "ipc/kx_agent_reply.h"

#include <cerrno>
#include <unistd.h>

#include "ipc/kx_ddp_unit.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {
namespace detail {

void ReadReplyHeader(kavex::ipc::KxPDU* response, int32_t& code, const char* type_text, const char* code_text)
{
    const int32_t type = static_cast<int32_t>(response->GetInt32());
    if (type != 2)
        throw kavex::base::KxException(type_text + std::to_string(type));
    // Written to the caller's variable before its check, so it holds a refused code too.
    code = static_cast<int32_t>(response->GetInt32());
    if (code != 1)
        throw kavex::base::KxException(code_text);
}

uint32_t ReadEntryCount(kavex::ipc::KxPDU* response, const char* operation)
{
    // Read as unsigned: a negative count on the wire becomes a huge number and is refused like any
    // other count over the bound.
    const uint32_t count = response->GetInt32();
    // A count equal to kMaxWireListCount still passes; one more is logged, the PDU's transport is
    // closed when it has one, and KxSystemError is thrown with EMSGSIZE.
    if (count > kavex::ipc::kMaxWireListCount) {
        boost::shared_ptr<kavex::ipc::KxIPC> transport = response->GetTransport();
        KX_IPC_ERROR(operation << " - announced count " << count << " exceeds the limit of "
                               << kavex::ipc::kMaxWireListCount);
        if (transport)
            transport->Close();
        throw kavex::base::KxSystemError(std::string(operation) + ": announced count " + std::to_string(count) +
                                             " exceeds the limit of " + std::to_string(kavex::ipc::kMaxWireListCount),
                                         EMSGSIZE);
    }
    return count;
}

uint32_t OwnPidIfZero(uint32_t pid) { return pid ? pid : static_cast<uint32_t>(getpid()); }

void LogParseFailure(const std::exception& e)
{
    // Only logs; rethrowing is left to the caller.
    if (GetIpcLog()->isErrorEnabled())
        GetIpcLog()->forcedLog(log4cxx::Level::Error, std::string("in parse client response: ") + e.what());
}

} // namespace detail
} // namespace relvo
} // namespace kavex
