// Binding a server socket leaves the process umask alone: other threads may
// be creating files at that moment, and a umask changed under them would
// give those files other modes. The test program counts umask calls by
// standing in for the C library's function.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "ipc/kx_ipc_factory.h"
#include "kx_test_dir.h"
#include "utils/kx_exception.h"
#include "utils/kx_timeout.h"

namespace {
std::atomic<int> umask_calls{0};
} // namespace

extern "C" mode_t umask(mode_t mask)
{
    ++umask_calls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

using kavex::base::KxTimedOut;
using kavex::base::KxTimeout;

mode_t ModeOfFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

} // namespace

TEST(KxUnixSocketServer, BindsWithoutTouchingTheProcessUmask)
{
    KxTestDir dir;
    const std::string fresh = dir.file("fresh.sock");
    const std::string stale = dir.file("stale.sock");
    {
        // A socket file of ours that nobody listens on: the server replaces it.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        close(fd);
    }
    // A wide umask: what the server's file gets comes from the server alone.
    const mode_t saved = umask(0);
    for (const std::string& path : {fresh, stale}) {
        SCOPED_TRACE(path);
        boost::shared_ptr<kavex::ipc::KxIPC> server =
            kavex::ipc::KxIpcFactorySingleton::instance()->CreateIPC("local:" + path, "");
        ASSERT_TRUE(server);
        const int before = umask_calls;
        EXPECT_THROW(server->Accept(8, KxTimeout(0, KxTimeout::Milliseconds)), KxTimedOut);
        EXPECT_EQ(before, umask_calls.load());
        EXPECT_EQ(0770u, ModeOfFile(path));
        server->Close();
    }
    EXPECT_EQ(0u, umask(saved));
}
