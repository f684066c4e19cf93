/*
 * Keeps an absolute time as a boost::xtime read from CLOCK_REALTIME at microsecond resolution,
 * with (-1, -1) as the infinite point that absorbs every addition and subtraction. Time-outs are
 * added in whole milliseconds through AddRaw, and each result is brought back into 0 to 999999999
 * ns by Normalize. KxDeadline overrides Normalize to turn a time that has passed into the infinite
 * one, and its copy constructor calls that override.
 */
#include "utils/kx_time.h"

#include <ctime>
#include <cstring>

#include "utils/kx_exception.h"

namespace kavex {
namespace base {

namespace {
const int64_t kNanosPerSecond = 1000000000;
}

// Built from the same -1 ms time-out that AsTimeout returns for the infinite point.
const KxDeadline kDeadlineInfinite(KxTimeout(-1, KxTimeout::Milliseconds));

KxTime::KxTime() { Current(); }

KxTime::KxTime(const KxTime& other) : m_time(other.m_time) {}

KxTime::KxTime(const boost::xtime& xt) : m_time(xt) { KxTime::Normalize(); }

// Now plus the time-out; an infinite time-out gives the infinite point without reading the clock.
KxTime::KxTime(const KxTimeout& timeout)
{
    if (timeout.IsInfinite()) {
        KxTime::Infinite();
        return;
    }
    Current();
    AddRaw(timeout, 1);
    KxTime::Normalize();
}

KxTime::~KxTime() {}

KxTimeout KxTime::AsTimeout() const
{
    // Without reading the clock: every field of an exchange asks.
    if (IsInfinite())
        return KxTimeout(-1, KxTimeout::Milliseconds);
    return *this - KxTime();
}

std::string KxTime::AsString() const
{
    time_t secs = static_cast<time_t>(m_time.sec);
    char buf[64];
    if (!ctime_r(&secs, buf))
        return "undefined";
    std::string text(buf);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

const boost::xtime& KxTime::AsXTime() const { return m_time; }

bool KxTime::IsInfinite() const { return m_time.sec == -1 && m_time.nsec == -1; }

void KxTime::Current()
{
    timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
        throw KxException("Time::Current - cannot retrieves a current time");
    m_time.sec = ts.tv_sec;
    // The waits of the thread library work in microseconds; keep the same
    // resolution so that a deadline and "now" compare consistently.
    m_time.nsec = (ts.tv_nsec / 1000) * 1000;
}

void KxTime::AddRaw(const KxTimeout& timeout, int sign)
{
    // 2500 ms adds 2 s and 500000000 ns. With sign -1 both parts are subtracted, which can leave
    // nsec negative until Normalize runs.
    const int ms = timeout.AsUnit(KxTimeout::Milliseconds);
    m_time.sec += sign * (ms / 1000);
    m_time.nsec += sign * static_cast<int64_t>(ms % 1000) * 1000000;
}

KxTime& KxTime::operator+=(const KxTimeout& timeout)
{
    if (IsInfinite())
        return *this;
    if (timeout.IsInfinite()) {
        Infinite();
        return *this;
    }
    AddRaw(timeout, 1);
    Normalize();
    return *this;
}

KxTime& KxTime::operator-=(const KxTimeout& timeout)
{
    if (IsInfinite())
        return *this;
    if (timeout.IsInfinite()) {
        Infinite();
        return *this;
    }
    AddRaw(timeout, -1);
    Normalize();
    return *this;
}

KxTimeout KxTime::operator-(const KxTime& other) const
{
    if (IsInfinite())
        return KxTimeout(-1, KxTimeout::Milliseconds);
    if (other.IsInfinite())
        return KxTimeout(0, KxTimeout::Milliseconds);
    // The difference is taken in milliseconds: 5 s 0 ns minus 3 s 250000000 ns gives 2000 - 250 =
    // 1750 ms.
    const int64_t span = (static_cast<int64_t>(m_time.sec) - other.m_time.sec) * 1000 +
                         (static_cast<int64_t>(m_time.nsec) - other.m_time.nsec) / 1000000;
    // A negative span returns -1 ms; spans beyond kMaxMilliseconds are clamped to it, so the cast
    // to int cannot overflow.
    if (span < 0)
        return KxTimeout(-1, KxTimeout::Milliseconds);
    if (span > KxTimeout::kMaxMilliseconds)
        return KxTimeout(KxTimeout::kMaxMilliseconds, KxTimeout::Milliseconds);
    return KxTimeout(static_cast<int>(span), KxTimeout::Milliseconds);
}

bool KxTime::operator<(const KxTime& other) const
{
    // The infinite point is never less than anything, so two infinite points compare equal under
    // <= and >=.
    if (IsInfinite())
        return false;
    if (other.IsInfinite())
        return true;
    if (m_time.sec != other.m_time.sec)
        return m_time.sec < other.m_time.sec;
    return m_time.nsec < other.m_time.nsec;
}
bool KxTime::operator>(const KxTime& other) const { return other < *this; }
bool KxTime::operator<=(const KxTime& other) const { return !(other < *this); }
bool KxTime::operator>=(const KxTime& other) const { return !(*this < other); }
bool KxTime::operator==(const KxTime& other) const
{
    return m_time.sec == other.m_time.sec && m_time.nsec == other.m_time.nsec;
}
bool KxTime::operator!=(const KxTime& other) const { return !(*this == other); }

void KxTime::Normalize()
{
    if (IsInfinite())
        return;
    // nsec 2500000000 becomes sec + 2 and nsec 500000000, while nsec -300000000 borrows one
    // second, leaving 700000000.
    if (m_time.nsec >= kNanosPerSecond) {
        m_time.sec += m_time.nsec / kNanosPerSecond;
        m_time.nsec %= kNanosPerSecond;
    } else if (m_time.nsec < 0) {
        const int64_t borrow = (-m_time.nsec + kNanosPerSecond - 1) / kNanosPerSecond;
        m_time.sec -= borrow;
        m_time.nsec += borrow * kNanosPerSecond;
    }
}

void KxTime::Infinite()
{
    m_time.sec = -1;
    m_time.nsec = -1;
}

KxDeadline::KxDeadline() : KxTime() {}

KxDeadline::KxDeadline(const KxDeadline& other) : KxTime(other) { KxDeadline::Normalize(); }

KxDeadline::KxDeadline(const KxTimeout& timeout) : KxTime(timeout) {}

KxDeadline& KxDeadline::operator=(const KxTime& other)
{
    KxTime::operator=(other);
    return *this;
}

void KxDeadline::Normalize()
{
    KxTime::Normalize();
    if (IsInfinite())
        return;
    // The comparison reads the clock, so normalising a deadline after its end makes it infinite.
    if (*this < KxTime())
        Infinite();
}

// Both operand orders return a copy advanced by the time-out, keeping the infinite rules of +=.
KxTime operator+(const KxTimeout& timeout, const KxTime& time)
{
    KxTime result(time);
    result += timeout;
    return result;
}

KxTime operator+(const KxTime& time, const KxTimeout& timeout) { return timeout + time; }

} // namespace base
} // namespace kavex
