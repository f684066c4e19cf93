/*
 * Checks the message texts of the kavex exception types and which handlers catch them. Each
 * message is read back through what() and compared whole with an expected string. The expected
 * text for an error number comes from strerror, so it follows the platform's own wording. Further
 * tests check that a time-out with a deadline names that deadline, that a system error keeps its
 * number through a copy, and that derived exceptions are caught by their bases.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "utils/kx_exception.h"

using namespace kavex::base;

namespace {
// Gives the C library's text for error number n, so the expected system-error message matches
// whatever wording the platform uses.
std::string SystemText(int n) { return strerror(n); }
} // namespace

TEST(KxException, Texts)
{
    // Each row pairs a built message with the text it must equal. The destroyed-session name is
    // joined to its message with no space between them. A zero time-out prints as 0 ms, while the
    // default time-out prints as inf.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {KxException("plain").what(), "plain"},
        {KxParameterError("Timeout::Set", "Unit", "2").what(),
         "Timeout::Set: the 'Unit' parameter contains invalid value '2'"},
        {KxParameterError("Session::Open", "address", "").what(),
         "Session::Open: the 'address' parameter contains invalid value ''"},
        {KxParameterError("local and remote addresses", "not defined").what(),
         "local and remote addresses: the 'not defined' parameter is invalid"},
        {KxSystemError("X", 2).what(), "X: [2] " + SystemText(2)},
        {KxTimedOut("X", KxTimeout(5, KxTimeout::Seconds)).what(), "a waiting of X: timed out (timeout= 5 s)"},
        {KxTimedOut("X", KxTimeout()).what(), "a waiting of X: timed out (timeout=inf)"},
        {KxTimedOut("X", KxTimeout(0, KxTimeout::Seconds)).what(), "a waiting of X: timed out (timeout=0 ms)"},
        {KxTimedOut("X", boost::posix_time::milliseconds(1500)).what(),
         "a waiting of X: timed out (timeout=00:00:01.500000)"},
        {KxThreadCanceled().what(), "thread has been canceled"},
        {KxThreadCanceled("RefCounter").what(), "RefCounter: thread has been canceled"},
        {KxSessionClosed().what(), "session has been closed: thread has been canceled"},
        {KxSessionDestroyed("").what(), "session has been deleted: thread has been canceled"},
        {KxSessionDestroyed("TerminalSessionState").what(),
         "TerminalSessionStatesession has been deleted: thread has been canceled"},
        {KxNeedRecall().what(), "function should be recalled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(KxException, TimedOutWithADeadlineNamesIt)
{
    boost::xtime xt;
    // A fixed time point, so the message and AsString render the same value.
    xt.sec = 1000000000;
    xt.nsec = 0;
    KxTime when(xt);
    EXPECT_EQ(std::string(KxTimedOut("X", when).what()), "X: timed out (deadline=" + when.AsString() + ")");
}

TEST(KxException, SystemErrorKeepsItsNumber)
{
    KxSystemError e("X", 98);
    EXPECT_EQ(e.ErrorCode(), 98);
    // The copy must report the same number and the same text as the original.
    KxSystemError copy(e);
    EXPECT_EQ(copy.ErrorCode(), 98);
    EXPECT_STREQ(copy.what(), e.what());
}

TEST(KxException, HandlersCatchTheirSubclasses)
{
    // Session exceptions derive from KxThreadCanceled, time-outs from KxException, and
    // KxNeedRecall from std::logic_error.
    EXPECT_THROW(throw KxSessionClosed(), KxThreadCanceled);
    EXPECT_THROW(throw KxSessionDestroyed(""), KxThreadCanceled);
    EXPECT_THROW(throw KxTimedOut("x", KxTimeout()), KxException);
    EXPECT_THROW(throw KxNeedRecall(), std::logic_error);
}
