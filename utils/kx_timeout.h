/*
 * Declares KxTimeout, its shared infinite, no-wait and maximum constants, and a helper that turns
 * a boost duration into text.
 */
#ifndef KAVEX_UTILS_KX_TIMEOUT_H
#define KAVEX_UTILS_KX_TIMEOUT_H

#include <cstdint>
#include <string>
#include <sys/time.h>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace kavex {
namespace base {

// A relative time-out in milliseconds. -1 is infinite and compares greater
// than every finite value; finite values never exceed four hours.
class KxTimeout {
public:
    // Set and AsUnit throw KxParameterError for any other number cast to Unit.
    enum Unit : int { Seconds = 0, Milliseconds = 1 };

    static const int32_t kInfinite = -1;
    // 14,400,000 ms is 4 h times 3,600,000 ms; Set, operator+= and Normalize cap finite values
    // here.
    static const int32_t kMaxMilliseconds = 14400000;

    KxTimeout();
    KxTimeout(const KxTimeout& other);
    KxTimeout(int value, Unit unit);
    KxTimeout& operator=(const KxTimeout& other) = default;
    virtual ~KxTimeout();

    // These members are virtual, so a derived class can change conversion, comparison or capping;
    // as_duration is not virtual.
    virtual void Set(int value, Unit unit);
    virtual int AsUnit(Unit unit) const;
    // Fills tv with seconds and microseconds and returns it, or returns nullptr when tv is null or
    // the time-out is infinite.
    virtual timeval* AsTimeval(timeval* tv) const;
    virtual std::string AsString() const;
    virtual bool IsInfinite() const;
    virtual KxTimeout& operator+=(const KxTimeout& other);
    virtual KxTimeout& operator-=(const KxTimeout& other);
    virtual bool operator<(const KxTimeout& other) const;
    virtual bool operator>(const KxTimeout& other) const;
    virtual bool operator<=(const KxTimeout& other) const;
    virtual bool operator>=(const KxTimeout& other) const;
    virtual bool operator==(const KxTimeout& other) const;
    virtual bool operator!=(const KxTimeout& other) const;
    virtual void Normalize();

    boost::posix_time::time_duration as_duration() const;

private:
    // Holds -1 for infinite or a count from 0 to kMaxMilliseconds.
    int32_t m_ms;
};

extern const KxTimeout kTimeoutInfinite;
extern const KxTimeout kTimeoutNowait;
extern const KxTimeout kTimeoutMax;

std::string duration_to_string(const boost::posix_time::time_duration& d);

} // namespace base
} // namespace kavex

#endif
