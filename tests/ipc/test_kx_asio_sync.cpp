/*
 * Tests asio_sync::run_op and kavex::ipc::process_error. run_op runs one asio operation on a
 * descriptor served by an io_service_runner's thread and returns the outcome in an error_code,
 * which process_error turns into an exception. The RunOp fixture pairs a non-blocking
 * stream_descriptor with a plain peer descriptor that the test writes to or closes. Together they
 * cover timeouts, end of stream, broken pipes, cancellation and the periodic callback that runs
 * while an operation waits.
 */
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ipc/kx_asio_sync.h"
#include "ipc/kx_io_service_runner.h"
#include "utils/kx_exception.h"

using boost::posix_time::milliseconds;
using boost::posix_time::seconds;
using kavex::base::KxSystemError;
using kavex::base::KxTimedOut;
using kavex::base::KxTimeout;

namespace {

// A connected socket pair: our end on the runner's io_service, the peer a
// plain descriptor the test writes to or closes.
class RunOp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runner's thread completes the operations, and it is created before the descriptor
        // that binds to its io_service.
        runner = kavex::ipc::io_service_runner_t::create();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ours.reset(new boost::asio::posix::stream_descriptor(runner->get_io_service(), fds[0]));
        ours->non_blocking(true);
        peer = fds[1];
    }
    void TearDown() override
    {
        // Released while its runner is still alive.
        ours.reset();
        // peer is -1 once a test has closed it itself, so it is not closed twice.
        if (peer >= 0)
            close(peer);
    }

    boost::system::error_code Read(std::string& out, size_t n, const boost::posix_time::time_duration& timeout,
                                   const asio_sync::periodical_func_t& periodical = asio_sync::periodical_func_t(),
                                   const boost::posix_time::time_duration& period = seconds(1))
    {
        // out is sized to n and filled in place. run_op reports failure in ec instead of throwing.
        out.assign(n, '\0');
        boost::asio::mutable_buffer buffer(&out[0], n);
        boost::system::error_code ec;
        asio_sync::run_op(ec, *ours, asio_sync::op_read(buffer), timeout, periodical, period);
        return ec;
    }

    void PeerWrites(const std::string& bytes)
    {
        ASSERT_EQ(write(peer, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }

    boost::shared_ptr<kavex::ipc::io_service_runner_t> runner;
    std::unique_ptr<boost::asio::posix::stream_descriptor> ours;
    int peer = -1;
};

// Tests compare whole error codes, so both the value and the system category must match.
const boost::system::error_code kTimedOut(ETIMEDOUT, boost::system::system_category());
const boost::system::error_code kCancelled(ECANCELED, boost::system::system_category());

} // namespace

TEST_F(RunOp, SilentPeerTimesOutAndTheDescriptorStaysUsable)
{
    std::string got;
    const KxTimeout timeout(100, KxTimeout::Milliseconds);
    // Nothing has been written, so the 100 ms read ends with ETIMEDOUT.
    const boost::system::error_code ec = Read(got, 4, timeout.as_duration());
    EXPECT_EQ(ec, kTimedOut);
    try {
        kavex::ipc::process_error("KxSocket::Receive", ec, timeout);
        FAIL() << "no exception";
    } catch (const KxTimedOut& e) {
        EXPECT_STREQ(e.what(), "a waiting of KxSocket::Receive: timed out (timeout= 100 ms)");
    }
    // The timed-out read left the descriptor open, and the same descriptor now reads the peer's
    // bytes.
    PeerWrites("abcd");
    EXPECT_FALSE(Read(got, 4, KxTimeout().as_duration()));
    EXPECT_EQ(got, "abcd");
}

TEST_F(RunOp, ZeroTimeoutStillTakesBufferedData)
{
    PeerWrites("xy");
    std::string got;
    // Bytes already buffered are taken even with no time allowed; only the read that would have to
    // wait times out.
    EXPECT_FALSE(Read(got, 2, milliseconds(0)));
    EXPECT_EQ(got, "xy");
    EXPECT_EQ(Read(got, 1, milliseconds(0)), kTimedOut);
}

TEST_F(RunOp, ClosedPeerGivesEndOfStream)
{
    PeerWrites("ab");
    close(peer);
    peer = -1;
    std::string got;
    // The peer sent 2 of the 4 bytes asked for and hung up, so the read fails instead of returning
    // short.
    const boost::system::error_code ec = Read(got, 4, seconds(10));
    ASSERT_TRUE(ec);
    try {
        kavex::ipc::process_error("KxSocket::Receive", ec, KxTimeout(10, KxTimeout::Seconds));
        FAIL() << "no exception";
    } catch (const KxSystemError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(std::string(e.what()).rfind("KxSocket::Receive: [2] ", 0), 0u) << e.what();
    }
}

TEST_F(RunOp, WritingToAGonePeerGivesEpipeInsteadOfKillingTheProcess)
{
    close(peer);
    peer = -1;
    const std::string data(1000, 'z');
    const boost::asio::const_buffer buffer(data.data(), data.size());
    // Both a finite and an infinite timeout must report EPIPE in ec.
    for (const boost::posix_time::time_duration timeout :
         {boost::posix_time::time_duration(seconds(5)),
          boost::posix_time::time_duration(boost::posix_time::pos_infin)}) {
        boost::system::error_code ec;
        asio_sync::run_op(ec, *ours, asio_sync::op_write(buffer), timeout, asio_sync::periodical_func_t(), seconds(1));
        EXPECT_EQ(ec.value(), EPIPE);
        EXPECT_THROW(kavex::ipc::process_error("KxSocket::Send", ec, KxTimeout()), KxSystemError);
    }
}

TEST_F(RunOp, ResponseCallbackRunsWhileTheOperationWaits)
{
    int calls = 0;
    std::string got;
    // The callback runs every 5 ms while the read waits. Its third call writes the three bytes
    // that complete the read, so at least three calls happened.
    const boost::system::error_code ec = Read(
        got, 3, seconds(60),
        [&] {
            if (++calls == 3)
                PeerWrites("end");
        },
        milliseconds(5));
    EXPECT_FALSE(ec);
    EXPECT_EQ(got, "end");
    EXPECT_GE(calls, 3);
}

TEST_F(RunOp, NoCallbackMeansNoWakeUps)
{
    // written is set before the write, which shows the read waited for the writer thread with no
    // callback to wake it.
    std::atomic<bool> written{false};
    boost::thread writer([&] {
        boost::this_thread::sleep(milliseconds(20));
        written = true;
        PeerWrites("ok");
    });
    std::string got;
    EXPECT_FALSE(Read(got, 2, KxTimeout().as_duration()));
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(got, "ok");
}

TEST_F(RunOp, CallbackExceptionArrivesAfterTheOperationCompleted)
{
    std::string got;
    try {
        // The callback writes the two bytes and then throws; run_op lets the exception out only
        // once the read has completed.
        Read(
            got, 2, seconds(60),
            [&] {
                PeerWrites("hi");
                throw std::runtime_error("callback failed");
            },
            milliseconds(5));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "callback failed");
    }
    // The read finished before the exception was let through: the bytes are
    // gone from the stream.
    char c;
    // recv with MSG_DONTWAIT on an empty socket fails with EAGAIN.
    EXPECT_EQ(recv(ours->native_handle(), &c, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST_F(RunOp, CancellationBySomeoneElseIsNotATimeout)
{
    bool cancelled = false;
    std::string got;
    const boost::system::error_code ec = Read(
        got, 2, seconds(60),
        [&] {
            if (!cancelled) {
                cancelled = true;
                // The cancel is posted to the runner's io_service so it runs on that thread, and
                // the flag makes it happen only once.
                boost::asio::post(runner->get_io_service(), [this] {
                    boost::system::error_code ignored;
                    ours->cancel(ignored);
                });
            }
        },
        milliseconds(5));
    // The outcome is ECANCELED, not ETIMEDOUT, even though the long timeout had not expired.
    EXPECT_EQ(ec, kCancelled);
    try {
        kavex::ipc::process_error("KxSocket::Receive", ec, KxTimeout(60, KxTimeout::Seconds));
        FAIL() << "no exception";
    } catch (const KxSystemError& e) {
        EXPECT_EQ(e.ErrorCode(), ECANCELED);
    }
}

TEST_F(RunOp, WaitReadableSeesData)
{
    boost::system::error_code ec;
    // op_wait_read only waits for data, so the byte written after the timed-out wait lets the
    // second wait succeed.
    asio_sync::run_op(ec, *ours, asio_sync::op_wait_read(), milliseconds(50), asio_sync::periodical_func_t(),
                      seconds(1));
    EXPECT_EQ(ec, kTimedOut);
    PeerWrites("!");
    asio_sync::run_op(ec, *ours, asio_sync::op_wait_read(), seconds(10), asio_sync::periodical_func_t(), seconds(1));
    EXPECT_FALSE(ec);
}

TEST(IoServiceRunner, ReleasingTheLastHolderStopsItsThread)
{
    boost::shared_ptr<kavex::ipc::io_service_runner_t> runner = kavex::ipc::io_service_runner_t::create();
    std::atomic<bool> ran{false};
    boost::asio::post(runner->get_io_service(), [&] { ran = true; });
    // Dropping the only holder stops and joins the runner's thread, and the posted handler must
    // have run by then.
    runner.reset();
    EXPECT_TRUE(ran) << "pending work runs before the thread is joined";
}

TEST(ProcessError, SuccessThrowsNothing)
{
    // A default error_code means success, so nothing is thrown.
    EXPECT_NO_THROW(kavex::ipc::process_error("x", boost::system::error_code(), KxTimeout()));
}
