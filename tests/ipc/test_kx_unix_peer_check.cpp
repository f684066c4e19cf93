// The check of who serves a Unix socket, made by client connections when
// the program turns it on.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_unix_socket.h"
#include "kx_agent_stand_in.h"
#include "utils/kx_exception.h"

using kavex::base::KxTimeout;
using kavex::ipc::KxIPC;
using kavex::ipc::KxIpcFactorySingleton;
using kavex::ipc::KxUnixSocket;

namespace {

const KxTimeout kLong(30, KxTimeout::Seconds);

// Turns the check on for one test.
struct PeerCheckOn {
    // The check is switched through a static member, so the destructor turns it off again; later
    // tests in the same binary then start with it off, which OffUnlessTurnedOn relies on.
    PeerCheckOn() { KxUnixSocket::SetServerPeerCheck(true); }
    ~PeerCheckOn() { KxUnixSocket::SetServerPeerCheck(false); }
};

// An empty server address and a "local:" client address make the factory build a client. A null
// result becomes an exception, so the call sites need no check of their own.
boost::shared_ptr<KxIPC> Client(const std::string& path)
{
    boost::shared_ptr<KxIPC> c = KxIpcFactorySingleton::instance()->CreateIPC("", "local:" + path);
    if (!c)
        throw std::runtime_error("no connection for " + path);
    return c;
}

// A listening socket served by the user nobody until the end of the test.
class NobodysServer {
public:
    explicit NobodysServer(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            throw std::runtime_error("pipe failed");
        const pid_t parent = getpid();
        // The child drops to gid and uid 65534 before it binds, so the socket file is served by
        // that user. PR_SET_PDEATHSIG ends it if the test process dies, and the getppid comparison
        // covers a parent that died before prctl ran.
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
                _exit(3);
            if (write(ready[1], "r", 1) != 1)
                _exit(4);
            for (;;)
                pause();
        }
        // Closing the parent's copy of the write end lets the read below see end of file, rather
        // than block, if the child exits before writing its byte.
        close(ready[1]);
        char c = 0;
        const bool up = read(ready[0], &c, 1) == 1;
        close(ready[0]);
        if (!up)
            throw std::runtime_error("nobody's server did not start");
    }
    ~NobodysServer()
    {
        // The child otherwise sits in pause() forever; SIGKILL ends it and waitpid reaps it.
        kill(m_pid, SIGKILL);
        int status;
        waitpid(m_pid, &status, 0);
    }

private:
    pid_t m_pid = -1;
};

} // namespace

TEST(KxUnixPeerCheck, OffUnlessTurnedOn) { EXPECT_FALSE(KxUnixSocket::GetServerPeerCheck()); }

TEST(KxUnixPeerCheck, OurOwnServerPasses)
{
    KxTestDir dir;
    const std::string path = dir.file("agent.sock");
    KxAgentStandIn agent({"--unix", path});
    PeerCheckOn on;
    boost::shared_ptr<KxIPC> c = Client(path);
    ASSERT_TRUE(c->Connect(kLong, nullptr));
    // A fixed request whose reply is compared on its first eight bytes; any reply at all shows
    // that the check let the connection through.
    const std::string id("\x00\x00\x20\x11", 4);
    c->Send(boost::asio::const_buffer(id.data(), id.size()), kLong);
    std::string reply(16, '\0');
    c->Receive(boost::asio::mutable_buffer(&reply[0], reply.size()), kLong);
    EXPECT_EQ(std::string("\x00\x00\x00\x02\x00\x00\x00\x01", 8), reply.substr(0, 8));
}

TEST(KxUnixPeerCheck, AnotherUsersServerIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run a server under another user id";
    KxTestDir dir;
    // Opened to all users so that the child, once running as 65534, can create its socket file in
    // the directory.
    chmod(dir.path().c_str(), 0777);
    const std::string path = dir.file("agent.sock");
    NobodysServer server(path);

    // Without the check anybody's server is talked to.
    ASSERT_TRUE(Client(path)->Connect(kLong, nullptr));

    PeerCheckOn on;
    boost::shared_ptr<KxIPC> c = Client(path);
    // With the check on, Connect must throw KxSystemError carrying EACCES and a message naming the
    // uid; reaching FAIL means Connect returned instead.
    try {
        c->Connect(kLong, nullptr);
        FAIL() << "no exception";
    } catch (const kavex::base::KxSystemError& e) {
        EXPECT_EQ(EACCES, e.ErrorCode());
        EXPECT_NE(std::string(e.what()).find("runs as uid 65534, neither root nor our user"), std::string::npos)
            << e.what();
    }
    // After the refusal the client neither counts as connected nor holds an open descriptor.
    EXPECT_FALSE(c->IsConnected());
    EXPECT_LT(c->GetFileHandle(), 0);
}
