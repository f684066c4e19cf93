/*
 * Tests the socket connections the IPC factory builds. The connections under test are Unix and TCP
 * clients talking to an agent process run by KxAgentStandIn, connections over a KxSocketPair, and
 * Unix or inet servers created with a local address and no remote one. Each test connects or
 * accepts, then checks the exact error codes, exception texts, descriptor and connected flag left
 * behind after successes, time-outs and failures. The helpers wrap sends and receives with a long
 * deadline, turn a thrown KxSystemError into its code, and leave stale socket files for the server
 * tests. A server creates, binds and listens only inside its first Accept, so tests that need its
 * descriptor call StartListening first.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <chrono>
#include <thread>
#include <boost/thread/thread.hpp>

#include "ipc/kx_asio_sync.h"
#include "ipc/kx_ipc_error.h"
#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_socket.h"
#include "ipc/kx_unix_socket.h"
#include "ipc/kx_unix_socket_address.h"
#include "kx_agent_stand_in.h"
#include "kx_socket_pair.h"
#include "utils/kx_exception.h"

using kavex::base::KxSystemError;
using kavex::base::KxTimedOut;
using kavex::base::KxTimeout;
using kavex::ipc::KxIPC;
using kavex::ipc::KxIpcFactory;
using kavex::ipc::KxIpcFactorySingleton;

namespace {

// Deadline for steps that are expected to succeed, long enough that a slow machine does not turn a
// pass into a time-out.
const KxTimeout kLong(30, KxTimeout::Seconds);

// Client connections and servers here come from this one factory singleton, which also supplies
// the runner for the directly built KxUnixSocket below.
KxIpcFactory& Factory() { return *KxIpcFactorySingleton::instance(); }

boost::shared_ptr<KxIPC> Client(const std::string& remote)
{
    // An empty local address with a remote one asks for a client connection; a null result throws
    // here so callers can dereference without checking.
    boost::shared_ptr<KxIPC> c = Factory().CreateIPC("", remote);
    if (!c)
        throw std::runtime_error("no connection for " + remote);
    return c;
}

void SendBytes(KxIPC& c, const std::string& bytes)
{
    // The result of Send is not examined: a failure or time-out reaches the test as an exception.
    c.Send(boost::asio::const_buffer(bytes.data(), bytes.size()), kLong);
}

std::string ReceiveBytes(KxIPC& c, size_t n, const KxTimeout& timeout = kLong)
{
    // The string is sized first so Receive fills exactly n bytes in place; a time-out or end of
    // stream throws instead of returning fewer bytes.
    std::string out(n, '\0');
    c.Receive(boost::asio::mutable_buffer(&out[0], n), timeout);
    return out;
}

// Raw request and 16-byte reply of the status message, built with explicit lengths because they
// contain zero bytes that would end a C string.
const std::string kStatusId("\x00\x00\x20\x11", 4);
const std::string kStatusReply("\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00", 16);

// The status message is a bare id: a round trip proves the stream works.
void ExpectStatusRoundTrip(KxIPC& c)
{
    SendBytes(c, kStatusId);
    EXPECT_EQ(ReceiveBytes(c, 16), kStatusReply);
}

// Runs f and returns the code of a KxSystemError it throws, or 0 when f returns; any other
// exception passes through and fails the test.
int ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const KxSystemError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// A socket file left behind by a server that died without removing it.
void LeaveStaleSocketFile(const std::string& path)
{
    // A socket that is bound but never listens leaves a file that refuses connections, which is
    // what the ECONNREFUSED and replacement tests need.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte is kept back so the zeroed struct keeps sun_path terminated even for a long path.
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing the descriptor does not remove the file, so the path is left holding a dead socket.
    close(fd);
}

// The first Accept creates, binds and starts listening; with no client
// waiting it then times out at once, leaving a listening connection.
void StartListening(KxIPC& server)
{
    EXPECT_THROW(server.Accept(8, KxTimeout(0, KxTimeout::Milliseconds)), KxTimedOut);
    // A descriptor still open after the time-out shows the listening socket outlives the failed
    // wait.
    ASSERT_TRUE(server.GetFileHandle() != -1);
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    // lstat reports a symbolic link as itself rather than its target; returning 0 for a missing
    // path lets callers use the mode as a truth value.
    if (lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode;
}

} // namespace

TEST(KxSocket, UnixClientTalksToTheStandIn)
{
    KxTestDir dir;
    const std::string path = dir.file("agent.sock");
    KxAgentStandIn agent({"--unix", path});
    boost::shared_ptr<KxIPC> c = Client("local:" + path);
    // Before Connect there is no descriptor and no local address, shown as invalid and *.
    EXPECT_EQ(c->AsString(), "connection (fd->invalid, local->*, server->local:" + path + ")");
    EXPECT_FALSE(c->IsConnected());
    EXPECT_TRUE(c->IsClient());
    ASSERT_TRUE(c->Connect(kLong, nullptr));
    EXPECT_TRUE(c->IsConnected());
    EXPECT_NE(c->GetFileHandle(), -1);
    EXPECT_EQ(c->GetLocalAddressAsString(), "local:") << "an unnamed client socket";
    EXPECT_EQ(c->AsString(),
              "connection (fd->" + std::to_string(c->GetFileHandle()) + ", local->local:, server->local:" + path + ")");
    ExpectStatusRoundTrip(*c);
    // Close gives up the descriptor and clears the connected flag but keeps the remote address,
    // which is why the same object can Connect again below.
    c->Close();
    EXPECT_EQ(c->GetFileHandle(), -1);
    EXPECT_FALSE(c->IsConnected());
    // A closed connection can be connected again.
    ASSERT_TRUE(c->Connect(kLong, nullptr));
    ExpectStatusRoundTrip(*c);
}

TEST(KxSocket, TcpClientOverBothLoopbacks)
{
    // Each round starts its own agent on one loopback; the client address is written
    // inet:port@host for both families.
    for (const std::string host : {"127.0.0.1", "::1"}) {
        KxAgentStandIn agent({"--tcp", host});
        boost::shared_ptr<KxIPC> c = Client("inet:" + std::to_string(agent.port()) + "@" + host);
        ASSERT_TRUE(c->Connect(kLong, nullptr)) << host;
        ExpectStatusRoundTrip(*c);
        const std::string local = c->GetLocalAddressAsString();
        // rfind at position 0 is a prefix test: the local address is the loopback with a
        // system-chosen port, and the IPv6 host is written in brackets.
        EXPECT_EQ(local.rfind(host == "::1" ? "inet:[::1]:" : "inet:127.0.0.1:", 0), 0u) << local;
    }
}

TEST(KxSocket, ConnectFailures)
{
    KxTestDir dir;
    const std::string missing = dir.file("none.sock");
    boost::shared_ptr<KxIPC> c = Client("local:" + missing);
    try {
        // A path with no file gives ENOENT, and the text starts with the method name and the code
        // in brackets.
        c->Connect(kLong, nullptr);
        FAIL() << "no exception";
    } catch (const KxSystemError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_EQ(std::string(e.what()).rfind("KxSocket::Connect: [2] ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(c->IsConnected());

    const std::string stale = dir.file("stale.sock");
    LeaveStaleSocketFile(stale);
    // A socket file with nobody listening refuses the connection: ECONNREFUSED rather than ENOENT.
    EXPECT_EQ(ErrorOf([&] { Client("local:" + stale)->Connect(kLong, nullptr); }), ECONNREFUSED);

    // This agent's port refuses connections, so TCP reports the same code as the stale Unix file.
    KxAgentStandIn refusing({"--tcp", "127.0.0.1", "--refuse"});
    EXPECT_EQ(
        ErrorOf([&] { Client("inet:" + std::to_string(refusing.port()) + "@127.0.0.1")->Connect(kLong, nullptr); }),
        ECONNREFUSED);

    // Built with no remote address at all, this socket fails with KxIpcError rather than
    // KxSystemError, and its text is joined without spaces.
    kavex::ipc::KxUnixSocket lonely(Factory().GetRunner());
    try {
        lonely.Connect(kLong, nullptr);
        FAIL() << "no exception";
    } catch (const kavex::ipc::KxIpcError& e) {
        EXPECT_STREQ(e.what(), "Socket::Connectconnection (fd->invalid)cannot get remote address");
    }
}

TEST(KxSocket, ReceiveTimeoutKeepsTheStream)
{
    KxTestDir dir;
    const std::string path = dir.file("agent.sock");
    KxAgentStandIn agent({"--unix", path});
    boost::shared_ptr<KxIPC> c = Client("local:" + path);
    ASSERT_TRUE(c->Connect(kLong, nullptr));
    try {
        // Nothing is sent to the agent, so a 4-byte read can only end by its 50 ms time-out.
        ReceiveBytes(*c, 4, KxTimeout(50, KxTimeout::Milliseconds));
        FAIL() << "no exception";
    } catch (const KxTimedOut& e) {
        EXPECT_STREQ(e.what(), "a waiting of KxSocket::Receive: timed out (timeout= 50 ms)");
    }
    EXPECT_FALSE(c->IsConnected()) << "a failed transfer marks the connection";
    EXPECT_NE(c->GetFileHandle(), -1) << "but a time-out does not close it";
    // The round trip afterwards shows the time-out lost no bytes and left the stream usable.
    ExpectStatusRoundTrip(*c);
}

TEST(KxSocket, PeerClosingMidFieldIsEndOfStream)
{
    KxTestDir dir;
    const std::string path = dir.file("agent.sock");
    // The agent sends two bytes unasked and drops the connection, so a 4-byte read ends halfway
    // through a field.
    KxAgentStandIn agent({"--unix", path, "--unsolicited", "0102", "--drop-after", "0"});
    boost::shared_ptr<KxIPC> c = Client("local:" + path);
    ASSERT_TRUE(c->Connect(kLong, nullptr));
    try {
        ReceiveBytes(*c, 4);
        FAIL() << "no exception";
    } catch (const KxSystemError& e) {
        // End of stream surfaces from Receive as a KxSystemError with code 2 and clears the
        // connected flag.
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(std::string(e.what()).rfind("KxSocket::Receive: [2] ", 0), 0u);
    }
    EXPECT_FALSE(c->IsConnected());
    // Writing on: the peer is gone, which is an error, not the end of the process.
    const std::string big(1 << 20, 'x');
    int error = 0;
    for (int i = 0; i < 8 && !error; ++i)
        error = ErrorOf([&] { SendBytes(*c, big); });
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
}

TEST(KxSocket, ClosedConnectionFailures)
{
    // No Connect is made, so this socket never gets a descriptor.
    boost::shared_ptr<KxIPC> c = Client("local:/nonexistent/x.sock");
    auto* s = dynamic_cast<kavex::ipc::KxSocket*>(c.get());
    ASSERT_NE(s, nullptr);
    try {
        // Waiting on a socket without a descriptor is reported as closed, with the connection's
        // description in the text.
        s->WaitReadable(kLong);
        FAIL() << "no exception";
    } catch (const kavex::ipc::KxIpcErrorClosed& e) {
        EXPECT_STREQ(
            e.what(),
            "Socket::WaitReadable for connection (fd->invalid, local->*, server->local:/nonexistent/x.sock)- closed");
    }
    try {
        // SetOption calls setsockopt even without a descriptor, and the EBADF it gets is reported
        // with the option's arguments.
        s->SetOption(2, 1);
        FAIL() << "no exception";
    } catch (const KxSystemError& e) {
        EXPECT_EQ(e.ErrorCode(), EBADF);
        EXPECT_EQ(std::string(e.what()),
                  "Socket::SetOption(2,1) setsockopt failed: [9] " + std::string(strerror(EBADF)));
    }
    // These queries report the missing descriptor by a false or empty result instead of throwing.
    EXPECT_FALSE(s->ApplyOptions());
    EXPECT_FALSE(s->GetLocalSocketAddress());
    EXPECT_FALSE(s->GetRemoteSocketAddress());
    // The flag is set by hand to show that Close without a descriptor leaves even the connected
    // flag as it was.
    s->SetConnected(true);
    s->Close();
    EXPECT_TRUE(s->IsConnected()) << "closing without a descriptor changes nothing";
}

TEST(KxSocket, TimeOutAfterPartOfTheBufferArrived)
{
    KxSocketPair pair;
    // Only four of the eight bytes asked for arrive, so the receive times out after consuming
    // them.
    pair.PeerWrites("abcd");
    try {
        ReceiveBytes(*pair.connection, 8, KxTimeout(50, KxTimeout::Milliseconds));
        FAIL() << "no exception";
    } catch (const KxTimedOut& e) {
        EXPECT_STREQ(e.what(), "a waiting of KxSocket::Receive: timed out (timeout= 50 ms)");
    }
    EXPECT_FALSE(pair.connection->IsConnected());
    EXPECT_NE(pair.connection->GetFileHandle(), -1);
    // The bytes read before the time-out are gone; the stream goes on after them.
    pair.PeerWrites("efgh");
    EXPECT_EQ(ReceiveBytes(*pair.connection, 4), "efgh");
    // Buffered data needs no waiting, so even a time-out of zero gets it.
    pair.PeerWrites("ijkl");
    EXPECT_EQ(ReceiveBytes(*pair.connection, 4, KxTimeout(0, KxTimeout::Milliseconds)), "ijkl");
}

TEST(KxSocket, SendThatWouldBlockCompletesWhenThePeerReads)
{
    KxSocketPair pair;
    // Far more than the socket holds: the send has to wait for the reader
    // several times, however soon the reader starts.
    int held = 0;
    socklen_t size = sizeof held;
    // SO_SNDBUF is read so the test can assert that 8 MiB is over four times the send buffer.
    ASSERT_EQ(getsockopt(pair.connection->GetFileHandle(), SOL_SOCKET, SO_SNDBUF, &held, &size), 0);
    std::string big(8 << 20, '\0');
    ASSERT_GT(big.size(), 4 * static_cast<size_t>(held));
    // The byte depends on both its index and its 4096-byte block, so lost, repeated or reordered
    // chunks change the comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    std::string received;
    std::thread reader([&] {
        // The reader starts once the send is under way.
        pollfd arrived = {pair.peer, POLLIN, 0};
        ::poll(&arrived, 1, 120 * 1000);
        received = pair.PeerReads(big.size());
    });
    // Runs on this thread while the reader drains the peer; it returns only once all bytes are
    // written, or throws when kLong runs out.
    SendBytes(*pair.connection, big);
    reader.join();
    EXPECT_TRUE(received == big);
    // A send that had to wait but finished leaves the connection marked connected.
    EXPECT_TRUE(pair.connection->IsConnected());
}

TEST(KxSocket, SendTimesOutWhenThePeerDoesNotRead)
{
    KxSocketPair pair;
    // Nobody reads the peer, so 8 MiB cannot fit in the socket buffers and the 100 ms time-out has
    // to fire.
    const std::string big(8 << 20, 'x');
    try {
        pair.connection->Send(boost::asio::const_buffer(big.data(), big.size()),
                              KxTimeout(100, KxTimeout::Milliseconds));
        FAIL() << "no exception";
    } catch (const KxTimedOut& e) {
        EXPECT_STREQ(e.what(), "a waiting of KxSocket::Send: timed out (timeout= 100 ms)");
    }
    EXPECT_FALSE(pair.connection->IsConnected());
    // As with Receive, a send time-out clears the connected flag but keeps the descriptor.
    EXPECT_NE(pair.connection->GetFileHandle(), -1);
}

TEST(KxSocket, ResponseCallbackFailureArrivesAfterTheReceive)
{
    KxSocketPair pair;
    int calls = 0;
    // The callback is registered globally; it writes the four bytes the receive is waiting for and
    // then throws, and the test shows that throw reaches the caller only after the receive is
    // done.
    kavex::ipc::set_response_callback([&] {
        ++calls;
        pair.PeerWrites("late");
        throw std::runtime_error("callback failed");
    });
    try {
        ReceiveBytes(*pair.connection, 4);
        // The callback is cleared on both paths, since it would otherwise stay in force for later
        // tests.
        kavex::ipc::set_response_callback(asio_sync::periodical_func_t());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        kavex::ipc::set_response_callback(asio_sync::periodical_func_t());
        EXPECT_STREQ(e.what(), "callback failed");
    }
    EXPECT_EQ(calls, 1) << "a failed callback is not called again";
    EXPECT_FALSE(pair.connection->IsConnected());
    // The receive finished before the exception was let through.
    pair.PeerWrites("next");
    EXPECT_EQ(ReceiveBytes(*pair.connection, 4), "next");
}

TEST(KxSocket, OnlyAClientReadsAhead)
{
    KxSocketPair client;
    auto* c = dynamic_cast<kavex::ipc::KxSocket*>(client.connection.get());
    client.PeerWrites("abcdefgh");
    // A client reads more than it was asked for: the four remaining bytes move into its own
    // buffer.
    EXPECT_EQ(ReceiveBytes(*c, 4), "abcd");
    EXPECT_EQ(c->BufferedInput(), 4u);
    // With input already buffered, WaitReadable returns at once even with a zero time-out.
    c->WaitReadable(KxTimeout(0, KxTimeout::Milliseconds));
    client.PeerWrites("ij");
    EXPECT_EQ(ReceiveBytes(*c, 6), "efghij") << "read-ahead bytes first, then the stream";
    EXPECT_EQ(c->BufferedInput(), 0u);

    // A server watches its idle connections' descriptors for the next
    // request: what it has not asked for stays in the socket.
    KxSocketPair server;
    auto* s = dynamic_cast<kavex::ipc::KxSocket*>(server.connection.get());
    // The server role turns read-ahead off.
    s->SetServerRole(true);
    server.PeerWrites("abcdefgh");
    EXPECT_EQ(ReceiveBytes(*s, 4), "abcd");
    EXPECT_EQ(s->BufferedInput(), 0u);
    char rest[8];
    // MSG_PEEK shows the four unread bytes still waiting in the kernel socket rather than in the
    // connection's buffer.
    EXPECT_EQ(recv(s->GetFileHandle(), rest, sizeof rest, MSG_PEEK | MSG_DONTWAIT), 4);
}

TEST(KxSocket, DescriptorThatIsNotASocket)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // An empty Unix path gives a client used here only to hold a pipe descriptor.
    boost::shared_ptr<KxIPC> c = Client("local:");
    auto* s = dynamic_cast<kavex::ipc::KxSocket*>(c.get());
    s->SetFileHandle(fds[0]);
    EXPECT_THROW(s->SetFileHandle(fds[1]), boost::system::system_error) << "one descriptor at a time";
    ASSERT_EQ(write(fds[1], "pipe", 4), 4);
    // Reading through the pipe descriptor works as it does through a socket.
    EXPECT_EQ(ReceiveBytes(*c, 4), "pipe");
    EXPECT_THROW(ReceiveBytes(*c, 4, KxTimeout(20, KxTimeout::Milliseconds)), KxTimedOut);
    close(fds[1]);
    // With the write end closed, the read end reports end of stream as code 2, the same as a
    // socket peer closing.
    EXPECT_EQ(ErrorOf([&] { ReceiveBytes(*c, 4); }), 2) << "end of stream";
    c->Close();
    // After Close, -1 is refused too.
    EXPECT_THROW(s->SetFileHandle(-1), boost::system::system_error) << "not a descriptor";
}

TEST(KxSocket, EndOfUse)
{
    boost::shared_ptr<KxIPC> c = Client("local:/x");
    // A new connection has no end of use.
    EXPECT_TRUE(c->GetEndUsing().IsInfinite());
    // UsingEnd(0) sets a finite end no later than a KxTime made right after it.
    c->UsingEnd(0);
    EXPECT_FALSE(c->GetEndUsing().IsInfinite());
    EXPECT_TRUE(c->GetEndUsing() <= kavex::base::KxTime());
    c->MarkNontouch();
    const kavex::base::KxTime before = c->GetEndUsing();
    // Once MarkNontouch is set, UsingEnd leaves the end of use unchanged.
    c->UsingEnd(100);
    EXPECT_EQ(c->GetEndUsing(), before);
    EXPECT_TRUE(c->IsNontouch());
}

TEST(KxUnixSocketServer, ListensAcceptsAndRemovesItsFileOnce)
{
    KxTestDir dir;
    const std::string path = dir.file("server.sock");
    boost::shared_ptr<KxIPC> server = Factory().CreateIPC("local:" + path, "");
    ASSERT_TRUE(server);
    // The umask can only be read by setting it, so each read puts the old value straight back.
    const mode_t umask_before = umask(022);
    umask(umask_before);

    StartListening(*server);
    EXPECT_EQ(server->AsString().rfind("a listening connection (fd->", 0), 0u) << server->AsString();
    // The socket file gets mode 0770, and the umask Accept changes for this is restored
    // afterwards.
    EXPECT_EQ(ModeOf(path) & 0777, 0770u);
    const mode_t umask_after = umask(022);
    umask(umask_after);
    EXPECT_EQ(umask_after, umask_before) << "the private umask is put back";

    // The client runs on its own thread because Accept below blocks this one until a client
    // connects.
    boost::thread client_thread([&] {
        boost::shared_ptr<KxIPC> client = Client("local:" + path);
        client->Connect(kLong, nullptr);
        SendBytes(*client, "ping");
        EXPECT_EQ(ReceiveBytes(*client, 4), "pong");
    });
    boost::shared_ptr<KxIPC> accepted = server->Accept(8, kLong);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->IsServer());
    EXPECT_TRUE(accepted->IsConnected());
    EXPECT_NE(accepted->AsString().find(", client->local:"), std::string::npos) << accepted->AsString();
    // Accepted descriptors are put in non-blocking mode.
    EXPECT_TRUE(fcntl(accepted->GetFileHandle(), F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(ReceiveBytes(*accepted, 4), "ping");
    SendBytes(*accepted, "pong");
    client_thread.join();

    accepted->Close();
    // Only the listening server owns the socket file; closing an accepted connection leaves it in
    // place.
    EXPECT_TRUE(ModeOf(path)) << "an accepted connection owns no file";
    server->Close();
    // Closing the server removes its file.
    EXPECT_FALSE(ModeOf(path));
    // Closing again removes nothing, even a new file at that path.
    LeaveStaleSocketFile(path);
    server->Close();
    EXPECT_TRUE(ModeOf(path));
}

TEST(KxUnixSocketServer, AcceptTimesOut)
{
    KxTestDir dir;
    boost::shared_ptr<KxIPC> server = Factory().CreateIPC("local:" + dir.file("s.sock"), "");
    try {
        // Accept creates the socket and listens before it waits, so the time-out comes from
        // WaitReadable and the server stays listening.
        server->Accept(8, KxTimeout(20, KxTimeout::Milliseconds));
        FAIL() << "no exception";
    } catch (const KxTimedOut& e) {
        EXPECT_STREQ(e.what(), "a waiting of KxSocket::WaitReadable: timed out (timeout= 20 ms)");
    }
    EXPECT_TRUE(server->IsListening());
}

TEST(KxUnixSocketServer, ReadinessWithoutAClientIsNoFailure)
{
    // A new listening socket may be reported readable once (an event from
    // before listen()); with nobody to accept, Accept keeps waiting and
    // ends with its time-out, never with EAGAIN.
    KxTestDir dir;
    // Two hundred fresh servers give the occasional early readiness a chance to show up.
    for (int i = 0; i < 200; ++i) {
        boost::shared_ptr<KxIPC> server = Factory().CreateIPC("local:" + dir.file("s" + std::to_string(i)), "");
        try {
            server->Accept(8, KxTimeout(0, KxTimeout::Milliseconds));
            ADD_FAILURE() << "accepted nobody";
        } catch (const KxTimedOut&) {
        } catch (const KxSystemError& e) {
            ADD_FAILURE() << "round " << i << ": " << e.what();
            // Stops at the first failure.
            break;
        }
    }
}

TEST(KxUnixSocketServer, ReplacesAStaleSocketFileOfOurs)
{
    KxTestDir dir;
    const std::string path = dir.file("s.sock");
    LeaveStaleSocketFile(path);
    boost::shared_ptr<KxIPC> server = Factory().CreateIPC("local:" + path, "");
    // A stale socket file owned by this user is replaced, so the server listens with the usual
    // mode and a client can connect.
    EXPECT_THROW(server->Accept(8, KxTimeout(0, KxTimeout::Milliseconds)), KxTimedOut);
    EXPECT_TRUE(server->IsListening());
    EXPECT_EQ(ModeOf(path) & 0777, 0770u);
    boost::shared_ptr<KxIPC> client = Client("local:" + path);
    EXPECT_TRUE(client->Connect(kLong, nullptr));
}

TEST(KxUnixSocketServer, RefusesALiveSocket)
{
    KxTestDir dir;
    const std::string path = dir.file("s.sock");
    KxAgentStandIn agent({"--unix", path});
    boost::shared_ptr<KxIPC> server = Factory().CreateIPC("local:" + path, "");
    // A path with a live listener is not taken over: EADDRINUSE, and the server is closed again.
    EXPECT_EQ(ErrorOf([&] { server->Accept(8, kLong); }), EADDRINUSE);
    EXPECT_EQ(server->GetFileHandle(), -1);
    // The agent still answers, so its socket file was left in place.
    ExpectStatusRoundTrip(*[&] {
        boost::shared_ptr<KxIPC> c = Client("local:" + path);
        c->Connect(kLong, nullptr);
        return c;
    }());
}

TEST(KxUnixSocketServer, LeavesFilesThatAreNotItsSockets)
{
    KxTestDir dir;
    // A regular file and a link to a stale socket: neither is removed.
    const std::string plain = dir.write("plain", "keep me");
    const std::string target = dir.file("target.sock");
    LeaveStaleSocketFile(target);
    const std::string link = dir.file("link.sock");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Neither a regular file nor a symbolic link counts as a stale socket, even when the link
    // points at one; both give EADDRINUSE.
    for (const std::string& path : {plain, link}) {
        boost::shared_ptr<KxIPC> server = Factory().CreateIPC("local:" + path, "");
        EXPECT_EQ(ErrorOf([&] { server->Accept(8, kLong); }), EADDRINUSE) << path;
    }
    EXPECT_EQ(read_text(plain), "keep me");
    // S_ISLNK can hold only because ModeOf uses lstat.
    EXPECT_TRUE(S_ISLNK(ModeOf(link)));
    EXPECT_TRUE(S_ISSOCK(ModeOf(target)));
}

TEST(KxSocketServer, FailureTexts)
{
    KxTestDir dir;
    const std::string live = dir.file("live.sock");
    KxAgentStandIn unix_agent({"--unix", live});
    KxAgentStandIn tcp_agent({"--tcp", "127.0.0.1"});
    // Each case pairs an address already in use with the prefix its error text must start with:
    // the Unix server fails while creating its socket, the TCP one while binding.
    struct Case {
        std::string local;
        std::string text;
    } cases[] = {
        {"local:" + live, "UnixSocket::Create: [98] "},
        {"inet:" + std::to_string(tcp_agent.port()) + "@127.0.0.1", "InetSocket::Bind: [98] "},
    };
    for (const Case& c : cases) {
        boost::shared_ptr<KxIPC> server = Factory().CreateIPC(c.local, "");
        try {
            server->Accept(8, kLong);
            ADD_FAILURE() << c.local << ": no exception";
        } catch (const KxSystemError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        }
        EXPECT_EQ(server->GetFileHandle(), -1) << "closed after the failure";
    }
    // A client that never connected has no descriptor, so Listen on it fails with EBADF.
    boost::shared_ptr<KxIPC> never_opened = Factory().CreateIPC("", "local:" + live);
    auto* closed = dynamic_cast<kavex::ipc::KxSocket*>(never_opened.get());
    try {
        closed->Listen(8);
        FAIL() << "no exception";
    } catch (const KxSystemError& e) {
        EXPECT_EQ(std::string(e.what()), "Socket::Listen: [9] " + std::string(strerror(EBADF)));
    }
}

TEST(KxUnixSocketServer, LeavesAStaleSocketOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    KxTestDir dir;
    const std::string path = dir.file("theirs.sock");
    LeaveStaleSocketFile(path);
    // The stale file now belongs to another user, so the server must leave it in place even though
    // nothing listens on it.
    ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
    boost::shared_ptr<KxIPC> server = Factory().CreateIPC("local:" + path, "");
    EXPECT_EQ(ErrorOf([&] { server->Accept(8, kLong); }), EADDRINUSE);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << "still their file";
}

TEST(KxSocketServer, AcceptedPeersOfAnyFamilyKeepTheirAddress)
{
    KxTestDir dir;
    // A Unix peer bound to a long path and an IPv6 peer: both longer than a
    // plain 16-byte socket address.
    const std::string path = dir.file("server.sock");
    const std::string client_path = dir.file("a-client-socket-with-a-rather-long-name.sock");
    boost::shared_ptr<KxIPC> server = Factory().CreateIPC("local:" + path, "");
    StartListening(*server);
    boost::thread client([&] {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un self{};
        self.sun_family = AF_UNIX;
        strncpy(self.sun_path, client_path.c_str(), sizeof self.sun_path - 1);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
        sockaddr_un peer{};
        peer.sun_family = AF_UNIX;
        strncpy(peer.sun_path, path.c_str(), sizeof peer.sun_path - 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
        char c;
        // The client waits for one byte so it stays connected until the server has read its
        // address.
        EXPECT_EQ(read(fd, &c, 1), 1);
        close(fd);
    });
    boost::shared_ptr<KxIPC> accepted = server->Accept(8, kLong);
    // The accepted peer's address keeps the whole long bound path.
    EXPECT_EQ(accepted->GetRemoteAddressAsString(), "local:" + client_path);
    SendBytes(*accepted, "x");
    client.join();

    // Port 0: the system picks one, read back from the listening socket.
    boost::shared_ptr<KxIPC> server6 = Factory().CreateIPC("inet:0@::1", "");
    ASSERT_TRUE(server6);
    StartListening(*server6);
    sockaddr_in6 self{};
    socklen_t len = sizeof self;
    // The actual port is read back from the listening descriptor with getsockname.
    ASSERT_EQ(getsockname(server6->GetFileHandle(), reinterpret_cast<sockaddr*>(&self), &len), 0);
    ASSERT_EQ(self.sin6_family, AF_INET6) << "a socket of the endpoint's family";
    const int port = ntohs(self.sin6_port);
    boost::thread client6([&] {
        boost::shared_ptr<KxIPC> c = Client("inet:" + std::to_string(port) + "@::1");
        c->Connect(kLong, nullptr);
        EXPECT_EQ(ReceiveBytes(*c, 1), "y");
    });
    boost::shared_ptr<KxIPC> accepted6 = server6->Accept(8, kLong);
    // An IPv6 peer's address is written in brackets, followed by its port.
    EXPECT_EQ(accepted6->GetRemoteAddressAsString().rfind("inet:[::1]:", 0), 0u)
        << accepted6->GetRemoteAddressAsString();
    SendBytes(*accepted6, "y");
    client6.join();
}
