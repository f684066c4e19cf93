#ifndef KAVEX_UTILS_KX_TIME_H
#define KAVEX_UTILS_KX_TIME_H

#include <string>
#include <boost/thread/xtime.hpp>

#include "utils/kx_timeout.h"

namespace kavex {
namespace base {

// An absolute time point (UTC). Both fields -1 is the infinite time point,
// which compares greater than every finite one.
class KxTime {
public:
    KxTime();
    KxTime(const KxTime& other);
    explicit KxTime(const boost::xtime& xt);
    explicit KxTime(const KxTimeout& timeout);
    KxTime& operator=(const KxTime& other) = default;
    virtual ~KxTime();

    virtual KxTimeout AsTimeout() const;
    virtual std::string AsString() const;
    virtual const boost::xtime& AsXTime() const;
    virtual bool IsInfinite() const;
    virtual void Current();
    virtual KxTime& operator+=(const KxTimeout& timeout);
    virtual KxTime& operator-=(const KxTimeout& timeout);
    virtual KxTimeout operator-(const KxTime& other) const;
    virtual bool operator<(const KxTime& other) const;
    virtual bool operator>(const KxTime& other) const;
    virtual bool operator<=(const KxTime& other) const;
    virtual bool operator>=(const KxTime& other) const;
    virtual bool operator==(const KxTime& other) const;
    virtual bool operator!=(const KxTime& other) const;
    virtual void Normalize();
    virtual void Infinite();

protected:
    // Adds (sign 1) or subtracts (sign -1) a finite time-out without
    // normalising.
    void AddRaw(const KxTimeout& timeout, int sign);

    boost::xtime m_time;
};

// A time point used as the end of a wait. A copy of a deadline that has
// already passed is infinite: only the very object handed to a wait can be
// seen to expire. Assignment copies the fields without that check.
class KxDeadline : public KxTime {
public:
    KxDeadline();
    KxDeadline(const KxDeadline& other);
    explicit KxDeadline(const KxTimeout& timeout);
    KxDeadline& operator=(const KxDeadline& other) = default;
    KxDeadline& operator=(const KxTime& other);

    void Normalize() override;
};

KxTime operator+(const KxTimeout& timeout, const KxTime& time);
KxTime operator+(const KxTime& time, const KxTimeout& timeout);

extern const KxDeadline kDeadlineInfinite;

} // namespace base
} // namespace kavex

#endif
