// The command-socket client over real sockets: failures before and at
// connecting, and the time-out that bounds a whole exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>

#include <boost/system/system_error.hpp>

#include "sockets/archive_error.h"
#include "sockets/ipc_client.h"
#include "sockets/ipc_command.h"
#include "sockets/pel_ipc.h"
#include "sockets/socket_stream.h"
#include "tests/core/command_test_support.h"

using kavex::ipc::client_t;
using kavex::ipc::command_t;

TEST(IpcClient, MissingSocketFailsBeforeConnecting) {
    cmdtest::temp_dir_t dir;
    const std::string path = dir / "absent";
    try {
        client_t client("local:" + path);
        ADD_FAILURE() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ("cannot connect to " + path + ": No such file or directory", std::string(e.what()));
        EXPECT_EQ(ENOENT, e.code().value());
    }
    EXPECT_THROW(kavex::ipc::pel_ipc_t("local:" + path, 100).show(), boost::system::system_error);
    EXPECT_THROW(client_t("unix:" + path), std::runtime_error);
}

TEST(IpcClient, RefusedConnectionFailsAtTheFirstWrite) {
    cmdtest::temp_dir_t dir;
    const std::string path = dir / "stale";
    // A socket file nobody listens on, as a crashed program leaves it.
    ::close(cmdtest::raw_listener(path, false));
    client_t client("local:" + path);
    boost::shared_ptr<std::iostream> stream = client.connect(100);
    EXPECT_TRUE(stream->fail());
    try {
        *stream << command_t("show");
        ADD_FAILURE() << "no exception";
    } catch (const kavex::ipc::archive_error_t& e) {
        EXPECT_EQ("output stream error: Connection refused", std::string(e.what()));
    }
}

TEST(IpcClient, SilentPeerEndsTheReadAtTheTimeOut) {
    cmdtest::temp_dir_t dir;
    const std::string path = dir / "silent";
    // Listening but never accepting: the connection completes in the backlog
    // and nothing ever answers.
    const int listener = cmdtest::raw_listener(path);
    client_t client("local:" + path);
    boost::shared_ptr<std::iostream> stream = client.connect(100);
    *stream << command_t("status");
    std::string word;
    *stream >> word;
    EXPECT_TRUE(stream->fail());
    EXPECT_EQ("", word);
    ::close(listener);
}

TEST(IpcClient, TimeOutBoundsTheWholeExchange) {
    cmdtest::temp_dir_t dir;
    const std::string path = dir / "trickle";
    const int listener = cmdtest::raw_listener(path);
    const std::string long_word(200, 'o');
    // The peer answers one byte every 20 ms: each single receive completes
    // well within 100 ms, the whole word would take four seconds.
    std::thread peer([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        for (char c : long_word + "k ") {
            if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    client_t client("local:" + path);
    boost::shared_ptr<std::iostream> stream = client.connect(100);
    *stream << command_t("status");
    std::string word;
    *stream >> word;
    const bool failed = stream->fail() || stream->eof();
    stream.reset(); // closing ends the peer's sending
    peer.join();
    ::close(listener);
    EXPECT_TRUE(failed);
    EXPECT_LT(word.size(), long_word.size() + 1);
}

// A command of a megabyte, far more than the socket holds, to a peer that
// reads it a little at a time: bounded between bytes, it goes whole however
// long it takes in all, and only a peer that stops reading ends it at the
// bound. Bounded as a whole exchange, the slow reader ends it too.
TEST(IpcClient, BoundedBetweenBytesACommandGoesAtThePeersPace) {
    using kavex::ipc::time_out_t;
    const struct {
        const char* what;
        time_out_t bounds;
        bool reads;
        bool whole;
    } rows[] = {
        {"between bytes, read slowly", time_out_t::between_bytes, true, true},
        {"between bytes, never read", time_out_t::between_bytes, false, false},
        {"whole exchange, read slowly", time_out_t::whole_exchange, true, false},
    };
    const std::string paths(1000 * 1000, 'p');
    std::ostringstream text;
    text << command_t("scan")("args", paths);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        cmdtest::temp_dir_t dir;
        const std::string path = dir / "paced";
        const int listener = cmdtest::raw_listener(path);
        std::atomic<bool> done{false};
        std::string got;
        // 64 KB every 100 ms: the writer waits for room a few reads at a
        // time (a socket is writable again only once most of what it holds
        // was read), far shorter than its bound of a second; the whole
        // command takes over a second and a half.
        std::thread peer([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            while (!row.reads && !done)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            char buf[64 * 1024];
            for (ssize_t n; row.reads && (n = ::recv(fd, buf, sizeof buf, MSG_WAITALL)) > 0;) {
                got.append(buf, static_cast<size_t>(n));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(fd);
        });
        std::string error;
        try {
            kavex::ipc::pel_ipc_t("local:" + path, 1000, row.bounds).scan(paths);
        } catch (const kavex::ipc::archive_error_t& e) {
            error = e.what();
        }
        done = true;
        peer.join();
        ::close(listener);
        if (row.whole) {
            EXPECT_EQ("", error);
            EXPECT_TRUE(got == text.str()) << got.size() << " of " << text.str().size() << " bytes";
        } else {
            EXPECT_EQ("output stream error: Connection timed out", error);
        }
    }
}

TEST(IpcClient, ZeroTimeOutWaitsForTheAnswer) {
    cmdtest::temp_dir_t dir;
    const std::string path = dir / "slow";
    const int listener = cmdtest::raw_listener(path);
    std::thread peer([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char buf[256];
        ::recv(fd, buf, sizeof buf, 0);
        // Longer than any time-out the program uses.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        cmdtest::send_text(fd, "ok");
        ::close(fd);
    });
    client_t client("local:" + path);
    boost::shared_ptr<std::iostream> stream = client.connect(0);
    *stream << command_t("status");
    std::string word;
    *stream >> word;
    peer.join();
    ::close(listener);
    EXPECT_EQ("ok", word);
}

TEST(IpcClient, ConnectionIsClosedOnExec) {
    cmdtest::temp_dir_t dir;
    const std::string path = dir / "s";
    const int listener = cmdtest::raw_listener(path);
    client_t client("local:" + path);
    boost::shared_ptr<std::iostream> stream = client.connect(100);
    const int fd = static_cast<kavex::ipc::socket_stream_t&>(*stream).native_handle();
    EXPECT_NE(0, ::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ::close(listener);
}
