/*
 * Implements KxTimeout, which stores one millisecond count: either -1 for infinite or a finite
 * value from 0 to kMaxMilliseconds. Set converts and caps input, and Normalize re-applies the cap
 * after arithmetic. Each method checks for infinity first, so its later steps only handle finite
 * counts.
 */
#include "utils/kx_timeout.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "utils/kx_exception.h"

namespace kavex {
namespace base {

// Passing -1 goes through Set's negative branch, so any negative value gives the same infinite
// time-out.
const KxTimeout kTimeoutInfinite(-1, KxTimeout::Milliseconds);
const KxTimeout kTimeoutNowait(0, KxTimeout::Milliseconds);
const KxTimeout kTimeoutMax(KxTimeout::kMaxMilliseconds, KxTimeout::Milliseconds);

KxTimeout::KxTimeout() : m_ms(kInfinite) {}

KxTimeout::KxTimeout(const KxTimeout& other) : m_ms(other.m_ms) {}

KxTimeout::KxTimeout(int value, Unit unit) : m_ms(kInfinite) { Set(value, unit); }

KxTimeout::~KxTimeout() {}

void KxTimeout::Set(int value, Unit unit)
{
    // Every negative input means infinite, whatever the unit, so the unit check below is never
    // reached for it.
    if (value < 0) {
        m_ms = kInfinite;
        return;
    }
    if (unit != Seconds && unit != Milliseconds) {
        m_ms = value;
        throw KxParameterError("Timeout::Set", "Unit", std::to_string(static_cast<int>(unit)));
    }
    // Computed in 64 bits so that large second counts are capped, not wrapped.
    int64_t ms = unit == Seconds ? static_cast<int64_t>(value) * 1000 : value;
    // Example: Set(20000, Seconds) gives 20,000,000 ms, which is cut to 14,400,000.
    if (ms > kMaxMilliseconds)
        ms = kMaxMilliseconds;
    m_ms = static_cast<int32_t>(ms);
    Normalize();
}

int KxTimeout::AsUnit(Unit unit) const
{
    if (IsInfinite())
        return -1;
    // Integer division truncates, so 1999 ms reads back as 1 second.
    if (unit == Seconds)
        return m_ms / 1000;
    if (unit == Milliseconds)
        return m_ms;
    throw KxParameterError("Timeout::AsUnit", "Unit", std::to_string(static_cast<int>(unit)));
}

timeval* KxTimeout::AsTimeval(timeval* tv) const
{
    if (!tv)
        return nullptr;
    // tv is filled with -1 even when infinite, while the null return tells the caller there is no
    // limit.
    tv->tv_sec = -1;
    tv->tv_usec = -1;
    if (IsInfinite())
        return nullptr;
    tv->tv_sec = m_ms / 1000;
    // Example: 2500 ms gives tv_sec 2 and tv_usec 500000.
    tv->tv_usec = (m_ms % 1000) * 1000;
    return tv;
}

std::string KxTimeout::AsString() const
{
    if (IsInfinite())
        return "inf";
    if (m_ms == 0)
        return "0 ms";
    // Splits the count into hours, minutes, seconds and milliseconds and appends only the non-zero
    // parts, so 61500 ms yields 1 m, 1 s and 500 ms with no hour part.
    int32_t rest = m_ms;
    std::string text;
    const int32_t hours = rest / 3600000;
    rest %= 3600000;
    const int32_t minutes = rest / 60000;
    rest %= 60000;
    const int32_t seconds = rest / 1000;
    rest %= 1000;
    if (hours)
        text += std::to_string(hours) + " h ";
    if (minutes)
        text += " " + std::to_string(minutes) + " m";
    if (seconds)
        text += " " + std::to_string(seconds) + " s";
    if (rest)
        text += " " + std::to_string(rest) + " ms";
    return text;
}

bool KxTimeout::IsInfinite() const { return m_ms == kInfinite; }

KxTimeout& KxTimeout::operator+=(const KxTimeout& other)
{
    // Infinity is carried through, as the time-point arithmetic does.
    if (IsInfinite() || other.IsInfinite()) {
        m_ms = kInfinite;
        return *this;
    }
    // Summed in 64 bits so that two near-maximum values cannot overflow before the cap.
    int64_t sum = static_cast<int64_t>(m_ms) + other.m_ms;
    m_ms = static_cast<int32_t>(sum > kMaxMilliseconds ? kMaxMilliseconds : sum);
    Normalize();
    return *this;
}

KxTimeout& KxTimeout::operator-=(const KxTimeout& other)
{
    if (IsInfinite())
        return *this;
    // Subtracting a larger or infinite value leaves zero, because infinite compares greater than
    // any finite value.
    if (*this < other)
        m_ms = 0;
    else
        m_ms -= other.m_ms;
    Normalize();
    return *this;
}

bool KxTimeout::operator<(const KxTimeout& other) const
{
    // The unsigned casts turn -1 into the largest value, so infinite sorts after every finite
    // time-out.
    return static_cast<uint32_t>(m_ms) < static_cast<uint32_t>(other.m_ms);
}
bool KxTimeout::operator>(const KxTimeout& other) const { return other < *this; }
bool KxTimeout::operator<=(const KxTimeout& other) const { return !(other < *this); }
bool KxTimeout::operator>=(const KxTimeout& other) const { return !(*this < other); }
bool KxTimeout::operator==(const KxTimeout& other) const { return m_ms == other.m_ms; }
bool KxTimeout::operator!=(const KxTimeout& other) const { return m_ms != other.m_ms; }

void KxTimeout::Normalize()
{
    // Only the upper bound is enforced here; the -1 sentinel is left alone.
    if (m_ms > kMaxMilliseconds)
        m_ms = kMaxMilliseconds;
}

boost::posix_time::time_duration KxTimeout::as_duration() const
{
    if (IsInfinite())
        return boost::posix_time::time_duration(boost::posix_time::pos_infin);
    return boost::posix_time::milliseconds(m_ms);
}

std::string duration_to_string(const boost::posix_time::time_duration& d)
{
    return boost::posix_time::to_simple_string(d);
}

} // namespace base
} // namespace kavex
