/*
 * Builds the message text of each library exception in its constructor and hands it to
 * std::logic_error, so what() returns the finished text. No subclass keeps other state, except
 * KxSystemError, which also keeps its error number. The session exceptions build on
 * KxThreadCanceled, whose text form appends ": thread has been canceled"; KxSessionClosed
 * therefore reads "session has been closed: thread has been canceled".
 */
#include "utils/kx_exception.h"

#include "utils/kx_errno.h"

#include <cstring>

namespace kavex {
namespace base {

KxException::KxException(const std::string& text) : std::logic_error(text) {}
KxException::~KxException() {}
const char* KxException::what() const noexcept { return std::logic_error::what(); }

// With operation "connect", parameter "port" and value "x" the text is "connect: the 'port'
// parameter contains invalid value 'x'".
KxParameterError::KxParameterError(const std::string& operation, const std::string& parameter, const std::string& value)
    : KxException(operation + ": the '" + parameter + "' parameter contains invalid value '" + value + "'")
{
}

KxParameterError::KxParameterError(const std::string& operation, const std::string& parameter)
    : KxException(operation + ": the '" + parameter + "' parameter is invalid")
{
}

// For text "bind" and error 98 the message is "bind: [98] " followed by ErrnoText(98), and 98 is
// kept for ErrorCode.
KxSystemError::KxSystemError(const std::string& text, int error_number)
    : KxException(text + ": [" + std::to_string(error_number) + "] " + kavex::base::ErrnoText(error_number)),
      m_errno(error_number)
{
}

int KxSystemError::ErrorCode() const { return m_errno; }

KxTimedOut::KxTimedOut(const std::string& what, const KxTimeout& timeout)
    : KxException("a waiting of " + what + ": timed out (timeout=" + timeout.AsString() + ")")
{
}

KxTimedOut::KxTimedOut(const std::string& what, const KxTime& deadline)
    : KxException(what + ": timed out (deadline=" + deadline.AsString() + ")")
{
}

KxTimedOut::KxTimedOut(const std::string& what, const boost::posix_time::time_duration& duration)
    : KxException("a waiting of " + what + ": timed out (timeout=" + duration_to_string(duration) + ")")
{
}

KxThreadCanceled::KxThreadCanceled() : KxException("thread has been canceled") {}
KxThreadCanceled::KxThreadCanceled(const std::string& text) : KxException(text + ": thread has been canceled") {}

KxSessionClosed::KxSessionClosed() : KxThreadCanceled("session has been closed") {}

KxSessionDestroyed::KxSessionDestroyed(const std::string& text) : KxThreadCanceled(text + "session has been deleted") {}

KxNeedRecall::KxNeedRecall() : KxException("function should be recalled") {}

} // namespace base
} // namespace kavex
