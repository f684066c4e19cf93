/*
 * Declares the library's exception hierarchy: every type derives from KxException, itself a
 * std::logic_error, so one catch of KxException or std::exception receives them all.
 * KxSessionClosed and KxSessionDestroyed derive from KxThreadCanceled, so a handler for
 * cancellation also receives them.
 */
#ifndef KAVEX_UTILS_KX_EXCEPTION_H
#define KAVEX_UTILS_KX_EXCEPTION_H

#include <stdexcept>
#include <string>

#include "utils/kx_time.h"

namespace kavex {
namespace base {

// Root of every failure the message library reports.
class KxException : public std::logic_error {
public:
    explicit KxException(const std::string& text);
    ~KxException() override;
    const char* what() const noexcept override;
};

// The two-argument form leaves the offending value out of the text.
class KxParameterError : public KxException {
public:
    KxParameterError(const std::string& operation, const std::string& parameter, const std::string& value);
    KxParameterError(const std::string& operation, const std::string& parameter);
};

// A failed system call or socket operation, with its error number.
class KxSystemError : public KxException {
public:
    KxSystemError(const std::string& text, int error_number);
    virtual int ErrorCode() const;

private:
    // The error number given to the constructor, returned unchanged by ErrorCode.
    int32_t m_errno;
};

class KxTimedOut : public KxException {
public:
    KxTimedOut(const std::string& what, const KxTimeout& timeout);
    KxTimedOut(const std::string& what, const KxTime& deadline);
    KxTimedOut(const std::string& what, const boost::posix_time::time_duration& duration);
};

class KxThreadCanceled : public KxException {
public:
    KxThreadCanceled();
    explicit KxThreadCanceled(const std::string& text);
};

class KxSessionClosed : public KxThreadCanceled {
public:
    KxSessionClosed();
};

class KxSessionDestroyed : public KxThreadCanceled {
public:
    explicit KxSessionDestroyed(const std::string& text);
};

class KxNeedRecall : public KxException {
public:
    KxNeedRecall();
};

} // namespace base
} // namespace kavex

#endif
