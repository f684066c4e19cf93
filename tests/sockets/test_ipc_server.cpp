// The command server over real sockets: commands from another process, who
// may connect, and peers that are silent, too big, garbage, too many, or
// arrive while the process is out of descriptors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <boost/system/system_error.hpp>

#include "sockets/ipc_command.h"
#include "sockets/ipc_server.h"
#include "sockets/pel_ipc.h"
#include "tests/core/command_test_support.h"

using kavex::ipc::command_t;
using kavex::ipc::server_limits_t;
using kavex::ipc::server_t;

namespace {

// A server on a fresh socket whose handler reads each command and posts
// "name args..." to a mailbox.
struct served_t {
    explicit served_t(const server_limits_t& limits = server_limits_t(), int mode = 0600)
        : path(dir / "cmd"), address("local:" + path), server(new server_t(address, limits)) {
        server->listen(
            [this](boost::shared_ptr<std::iostream> s) {
                command_t cmd;
                *s >> cmd;
                std::string line = cmd.name;
                for (const auto& kv : cmd.args)
                    line += " " + kv.first + "=" + kv.second;
                if (before_handling)
                    before_handling(line);
                received.put(line);
            },
            mode);
    }

    cmdtest::temp_dir_t dir;
    std::string path;
    std::string address;
    std::function<void(const std::string&)> before_handling;
    cmdtest::mailbox_t received;
    std::unique_ptr<server_t> server;
};

int child_exit_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A second process, forked before the test starts the server: the server
// runs threads, and a child forked beside them may block for good on a lock
// one of them held (the allocator's). It waits for the text it is handed,
// runs `body` with it and exits with what `body` returns.
class second_process_t {
public:
    explicit second_process_t(const std::function<int(const std::string&)>& body) {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(fds[1]);
            std::string text;
            char c;
            while (::read(fds[0], &c, 1) == 1)
                text += c;
            ::_exit(body(text));
        }
        ::close(fds[0]);
        to_ = fds[1];
    }
    ~second_process_t() {
        hand_over("");
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    second_process_t(const second_process_t&) = delete;
    second_process_t& operator=(const second_process_t&) = delete;

    // The child goes on with `text` from here.
    void hand_over(const std::string& text) {
        if (to_ < 0)
            return;
        if (::write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "cannot write to the second process";
        ::close(to_);
        to_ = -1;
    }

    int exit_status() {
        const int status = child_exit_status(pid_);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
};

} // namespace

TEST(IpcServer, SocketIsPrivateFromTheMomentItExists) {
    // Whatever the umask lets through, the socket is owner-only.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        cmdtest::temp_dir_t dir;
        const std::string path = dir / "cmd";
        const mode_t old_mask = ::umask(mask);
        server_t server("local:" + path);
        ::umask(old_mask);
        struct stat st;
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // Bound, not yet listening, not yet given its mode: already owner-only.
        EXPECT_EQ(0600u, st.st_mode & 0777);
        server.listen([](boost::shared_ptr<std::iostream>) {}, 0600);
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777);
    }
}

// The umask belongs to the whole process: a directory another thread makes
// while a server binds must get the mode that thread asked for.
TEST(IpcServer, BindingLeavesOtherThreadsFilesAlone) {
    cmdtest::temp_dir_t dir;
    const mode_t old_mask = ::umask(022);
    std::atomic<bool> binding_done{false};
    std::atomic<int> made{0};
    std::mutex wrong_mutex;
    std::vector<std::string> wrong;
    std::thread maker([&] {
        const std::string sub = dir / "made";
        // At least one round, and on until the servers are done.
        do {
            if (::mkdir(sub.c_str(), 0777) != 0) {
                std::lock_guard<std::mutex> lock(wrong_mutex);
                wrong.push_back(std::string("mkdir: ") + std::strerror(errno));
                return;
            }
            struct stat st;
            const bool seen = ::stat(sub.c_str(), &st) == 0;
            ::rmdir(sub.c_str());
            if (!seen || (st.st_mode & 0777) != 0755) {
                std::lock_guard<std::mutex> lock(wrong_mutex);
                char text[64];
                std::snprintf(text, sizeof text, "directory mode %03o", seen ? unsigned(st.st_mode & 0777) : 0u);
                wrong.push_back(text);
            }
            ++made;
        } while (!binding_done);
    });
    const std::string path = dir / "cmd";
    for (int i = 0; i < 300; ++i) {
        {
            server_t server("local:" + path);
            server.listen([](boost::shared_ptr<std::iostream>) {}, 0600);
        }
        ASSERT_EQ(0, ::unlink(path.c_str()));
    }
    binding_done = true;
    maker.join();
    EXPECT_EQ(022u, ::umask(old_mask));
    EXPECT_GT(made.load(), 0);
    if (!wrong.empty())
        ADD_FAILURE() << wrong.size() << " directories went wrong, the first: " << wrong.front();
}

TEST(IpcServer, ExistingPathMustBeRemovedFirst) {
    cmdtest::temp_dir_t dir;
    const std::string path = dir / "cmd";
    { server_t first("local:" + path); }
    EXPECT_THROW(server_t("local:" + path), boost::system::system_error);
    ::unlink(path.c_str());
    EXPECT_NO_THROW(server_t("local:" + path));
    EXPECT_THROW(server_t("unix:" + path), std::runtime_error);
}

TEST(IpcServer, SecondProcessSendsShowAndScan) {
    const std::string paths = "\"/home/u/My Files\",/tmp/plain";
    second_process_t child([&paths](const std::string& address) {
        try {
            // The program forwards with 100 ms; this test is about what the
            // server receives, and a loaded machine can take longer.
            kavex::ipc::pel_ipc_t instance(address, 5000);
            instance.show();
            instance.scan(paths);
        } catch (...) {
            return 1;
        }
        return 0;
    });
    served_t s;
    child.hand_over(s.address);
    // Each command has its own connection and thread: either order is right.
    std::vector<std::string> got = {s.received.take(), s.received.take()};
    std::sort(got.begin(), got.end());
    EXPECT_EQ((std::vector<std::string>{"scan args=" + paths, "show"}), got);
    EXPECT_EQ(0, child.exit_status());
}

TEST(IpcServer, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer under another user id";
    second_process_t child([](const std::string& path) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 3;
        const int fd = cmdtest::raw_connect(path);
        if (fd < 0)
            return 4;
        std::ostringstream text;
        text << command_t("notify")("path", "/etc/passwd");
        cmdtest::send_text(fd, text.str());
        return cmdtest::peer_closes(fd) ? 0 : 5;
    });
    cmdtest::log_capture_t log;
    // The socket file is opened to everybody here, so that only the
    // credential check stands between the other user and the program.
    served_t s(server_limits_t(), 0666);
    ASSERT_EQ(0, ::chmod(s.dir.path().c_str(), 0755));
    child.hand_over(s.path);
    EXPECT_EQ(0, child.exit_status());
    EXPECT_TRUE(log.wait_for("server: refused connection of uid 65534"));
    // Root and the own user are still served; the refused command never was.
    kavex::ipc::pel_ipc_t(s.address, 100).show();
    EXPECT_EQ("show", s.received.take());
    EXPECT_EQ(0u, s.received.size());
}

TEST(IpcServer, SilentPeerIsDroppedAtTheDeadline) {
    cmdtest::log_capture_t log;
    server_limits_t limits;
    limits.read_timeout_ms = 200;
    limits.max_connections = 1;
    served_t s(limits);
    const int silent = cmdtest::raw_connect(s.path);
    ASSERT_GE(silent, 0);
    // With one slot only, the next command is served once the silent peer's
    // slot is given back.
    kavex::ipc::pel_ipc_t(s.address, 0).show();
    EXPECT_TRUE(cmdtest::peer_closes(silent));
    EXPECT_EQ("show", s.received.take());
    EXPECT_TRUE(log.wait_for("server: cannot read command: input stream error: Connection timed out"));
    ::close(silent);
}

// A large command on a busy machine moves all the time but takes longer in
// all than a peer may stall: it is read whole. A peer that stops in the
// middle for longer than the stall limit, moves on slower than the floor, or
// trickles on past the deadline, is cut off, and the next peer is served.
TEST(IpcServer, ACommandIsCutOffWhenItStallsNeverWhileItMoves) {
    const server_limits_t defaults;
    const std::size_t floor = defaults.read_floor_bytes_per_s;
    const struct {
        const char* what;
        int stall_ms;
        int timeout_ms;
        std::size_t floor_bytes_per_s;
        int pieces;
        int gap_ms;
        bool whole;
    } rows[] = {
        {"moving, longer in all than the stall limit", defaults.read_stall_ms, defaults.read_timeout_ms, floor, 26, 250,
         true},
        {"stopped in the middle", 200, defaults.read_timeout_ms, floor, 2, 1000, false},
        {"moving on past the deadline", 1000, 600, floor, 10, 100, false},
        // About 70 KB every 300 ms: far less than the floor asks for in each
        // second, though never still for as long as the stall limit.
        {"moving slower than the floor", 1000, defaults.read_timeout_ms, 1024 * 1024, 9, 300, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        cmdtest::log_capture_t log;
        server_limits_t limits;
        limits.read_stall_ms = row.stall_ms;
        limits.read_timeout_ms = row.timeout_ms;
        limits.read_floor_bytes_per_s = row.floor_bytes_per_s;
        served_t s(limits);
        const std::string paths(600 * 1024, 'p');
        std::ostringstream text;
        text << command_t("scan")("args", paths);
        const std::string bytes = text.str();
        const int fd = cmdtest::raw_connect(s.path);
        ASSERT_GE(fd, 0);
        const size_t piece = bytes.size() / static_cast<size_t>(row.pieces) + 1;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            if (at > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(row.gap_ms));
            cmdtest::send_text(fd, bytes.substr(at, piece));
        }
        if (row.whole) {
            const std::string got = s.received.take();
            EXPECT_TRUE(got == "scan args=" + paths) << got.size() << " bytes: " << got.substr(0, 100);
        } else {
            EXPECT_TRUE(cmdtest::peer_closes(fd));
            EXPECT_TRUE(log.wait_for("server: cannot read command: input stream error: Connection timed out"));
        }
        ::close(fd);
        kavex::ipc::pel_ipc_t(s.address, 0).show();
        EXPECT_EQ("show", s.received.take());
        EXPECT_EQ(0u, s.received.size());
    }
}

// The prefix of a command that never comes whole: a peer sends it a byte at a
// time.
std::string trickled_command() {
    std::ostringstream text;
    text << command_t("scan")("args", std::string(4096, 'p'));
    return text.str();
}

// Peers of this user that trickle a byte now and then hold nothing a short
// command waits for: it is served while they are still connected, however
// many they are. Each is cut off once a stall period brought less than the
// floor, long before the deadline.
TEST(IpcServer, TricklingPeersHoldNothingAShortCommandWaitsFor) {
    cmdtest::log_capture_t log;
    served_t s;
    const std::string trickled = trickled_command();
    const size_t peers = 20;
    std::vector<int> fds;
    for (size_t i = 0; i < peers; ++i) {
        const int fd = cmdtest::raw_connect(s.path);
        ASSERT_GE(fd, 0);
        cmdtest::send_text(fd, trickled.substr(0, 1));
        fds.push_back(fd);
    }
    // A byte from each every half second: never still for the stall limit.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (size_t at = 1; !stop && at < trickled.size(); ++at) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (int fd : fds)
                cmdtest::send_text(fd, trickled.substr(at, 1));
        }
    });
    const int shown = cmdtest::raw_connect(s.path);
    ASSERT_GE(shown, 0);
    std::ostringstream show;
    show << command_t("show");
    cmdtest::send_text(shown, show.str());
    const bool served = cmdtest::peer_closes(shown);
    // Every trickling peer was still connected when the short command was
    // served.
    size_t connected = 0;
    for (int fd : fds) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0)
            ++connected;
    }
    EXPECT_TRUE(served);
    EXPECT_EQ(peers, connected);
    EXPECT_EQ("show", s.received.take());
    ::close(shown);
    // Then each is cut off for its pace.
    for (int fd : fds)
        EXPECT_TRUE(cmdtest::peer_closes(fd));
    stop = true;
    trickle.join();
    for (int fd : fds)
        ::close(fd);
    EXPECT_TRUE(log.has("server: cannot read command: input stream error: Connection timed out ("));
    bool below_floor = false;
    for (const std::string& line : log.lines())
        below_floor = below_floor || line.find("fewer than") != std::string::npos;
    EXPECT_TRUE(below_floor);
    EXPECT_EQ(0u, s.received.size());
}

// Past the size of a short command only so many connections are read at
// once: the others wait, unread (their peers cannot send more than the
// socket holds), and their wait is not counted against their pace. Each is
// read whole in its turn, beside a short command served at once.
TEST(IpcServer, LargeCommandsBeyondTheLimitWaitTheirTurnAndComeWhole) {
    cmdtest::log_capture_t log;
    server_limits_t limits;
    limits.small_command_bytes = 4096;
    limits.max_large_reads = 1;
    // Long enough that a sender kept from running a while on a busy machine
    // is not let go; the first sends for longer in all.
    limits.read_stall_ms = 2000;
    limits.read_floor_bytes_per_s = 1024;
    served_t s(limits);
    const std::string first_paths(100 * 1024, 'a');
    // Far more than the socket holds.
    const std::string second_paths(kavex::ipc::max_command_bytes - 4096, 'b');
    std::ostringstream first_text, second_text;
    first_text << command_t("scan")("args", first_paths);
    second_text << command_t("scan")("args", second_paths);
    const std::string first = first_text.str();
    const int first_fd = cmdtest::raw_connect(s.path);
    ASSERT_GE(first_fd, 0);
    cmdtest::send_text(first_fd, first.substr(0, 8192));
    // Once a short command sent after them was served, those bytes were
    // read: the first is read past the small size.
    kavex::ipc::pel_ipc_t(s.address, 0).show();
    EXPECT_EQ("show", s.received.take());
    cmdtest::mailbox_t events;
    const int second_fd = cmdtest::raw_connect(s.path);
    ASSERT_GE(second_fd, 0);
    std::thread second([&] {
        cmdtest::send_text(second_fd, second_text.str());
        events.put("second sent");
    });
    // The first moves on, fast enough, for longer in all than the stall
    // limit, while the second waits. Said before its last piece: once that
    // is sent, the second may be read whole before this thread runs again.
    for (size_t at = 8192; at < first.size(); at += 8192) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (at + 8192 >= first.size())
            events.put("first's last piece");
        cmdtest::send_text(first_fd, first.substr(at, 8192));
    }
    EXPECT_EQ("first's last piece", events.take());
    EXPECT_EQ("second sent", events.take());
    // Handled each on a thread of its own: in either order.
    std::vector<std::string> got = {s.received.take(), s.received.take()};
    std::sort(got.begin(), got.end());
    EXPECT_TRUE(got[0] == "scan args=" + first_paths) << got[0].substr(0, 40);
    EXPECT_TRUE(got[1] == "scan args=" + second_paths) << got[1].substr(0, 40);
    second.join();
    EXPECT_TRUE(cmdtest::peer_closes(first_fd));
    EXPECT_TRUE(cmdtest::peer_closes(second_fd));
    ::close(first_fd);
    ::close(second_fd);
    EXPECT_FALSE(log.has("Connection timed out"));
}

// Peers whose commands go past the size of a short command, then wait their
// turn or send nothing more, never hold every connection: one past
// max_large_commands is dropped, and a short command is served beside those
// that hold theirs, however long they hold them.
TEST(IpcServer, LargeCommandsLeaveRoomForAShortOne) {
    cmdtest::log_capture_t log;
    server_limits_t limits;
    limits.max_connections = 3;
    limits.max_large_commands = 2;
    limits.max_large_reads = 1;
    limits.small_command_bytes = 4096;
    // No peer is let go for its pace or a deadline: only the limits count.
    limits.read_floor_bytes_per_s = 0;
    limits.read_stall_ms = 0;
    limits.read_timeout_ms = 0;
    served_t s(limits);
    std::ostringstream text;
    text << command_t("scan")("args", std::string(100 * 1024, 'p'));
    const std::string start = text.str().substr(0, 8192);
    // As many as the server keeps connections.
    std::vector<int> fds;
    for (unsigned i = 0; i < limits.max_connections; ++i) {
        const int fd = cmdtest::raw_connect(s.path);
        ASSERT_GE(fd, 0);
        cmdtest::send_text(fd, start);
        fds.push_back(fd);
        if (i + 1 == limits.max_large_commands) {
            // Once a short command sent after them was served, their bytes
            // were read: the next one is the one too many.
            kavex::ipc::pel_ipc_t(s.address, 0).show();
            ASSERT_EQ("show", s.received.take());
        }
    }
    EXPECT_TRUE(cmdtest::peer_closes(fds.back()));
    EXPECT_TRUE(log.wait_for("server: cannot read command: more than 2 large commands at once"));
    kavex::ipc::pel_ipc_t(s.address, 0).show();
    EXPECT_EQ("show", s.received.take());
    for (unsigned i = 0; i < limits.max_large_commands; ++i) {
        pollfd p = {fds[i], POLLIN, 0};
        EXPECT_EQ(0, ::poll(&p, 1, 0)) << "peer " << i << " was let go";
    }
    for (int fd : fds)
        ::close(fd);
    EXPECT_EQ(0u, s.received.size());
}

TEST(IpcServer, OversizedCommandIsCutOff) {
    cmdtest::log_capture_t log;
    server_limits_t limits;
    limits.max_command_bytes = 4096;
    served_t s(limits);
    const std::string head = "22 serialization::archive 9 ";
    const std::string inputs[] = {
        head + "4 scan 0 0 1 0 0 0 4 args 999999999999 ", // announced, never sent
        head + "4 scan 0 0 1 0 0 0 4 args 5000 " + std::string(5000, 'x'), head + std::string(10000, ' '), // never ends
    };
    for (const std::string& input : inputs) {
        const int fd = cmdtest::raw_connect(s.path);
        cmdtest::send_text(fd, input);
        EXPECT_TRUE(cmdtest::peer_closes(fd));
        ::close(fd);
    }
    kavex::ipc::pel_ipc_t(s.address, 100).show();
    EXPECT_EQ("show", s.received.take());
    EXPECT_EQ(0u, s.received.size());
    EXPECT_TRUE(log.has("server: cannot read command: archive too large"));
}

TEST(IpcServer, GarbageIsLoggedAndDropped) {
    cmdtest::log_capture_t log;
    served_t s;
    const std::string inputs[] = {
        "GET / HTTP/1.0\r\n\r\n",
        "22 serialization::archive 77 4 show 0 0 0 0\n",
        "22 serialization::archive 9 4 show 5 5 0 0\n",
        std::string("\0\xff\x01garbage", 10),
        "22 serialization::archive 9 4 sh", // cut short by the peer closing
    };
    for (const std::string& input : inputs) {
        const int fd = cmdtest::raw_connect(s.path);
        cmdtest::send_text(fd, input);
        ::shutdown(fd, SHUT_WR);
        EXPECT_TRUE(cmdtest::peer_closes(fd));
        ::close(fd);
    }
    kavex::ipc::pel_ipc_t(s.address, 100).show();
    EXPECT_EQ("show", s.received.take());
    EXPECT_EQ(0u, s.received.size());
    for (const char* error : {"malformed archive", "unsupported version", "input stream error"})
        EXPECT_TRUE(log.has("server: cannot read command: " + std::string(error))) << error;
}

TEST(IpcServer, ConnectionsAreHandledAtMostLimitAtOnce) {
    cmdtest::log_capture_t log;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    cmdtest::mailbox_t events;
    server_limits_t limits;
    limits.max_connections = 1;
    served_t s(limits); // last, so that its handlers are done before the rest goes
    s.before_handling = [&](const std::string& line) {
        events.put("start " + line);
        if (line == "show") {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return release; });
        }
        events.put("end " + line);
    };
    kavex::ipc::pel_ipc_t instance(s.address, 0);
    instance.show();
    EXPECT_EQ("start show", events.take());
    ASSERT_TRUE(log.wait_for("connection limit reached"));
    // Connects into the backlog and is written, but waits for the slot.
    instance.scan("/tmp");
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_EQ("end show", events.take());
    EXPECT_EQ("start scan args=/tmp", events.take());
    EXPECT_EQ("end scan args=/tmp", events.take());
}

TEST(IpcServer, AcceptsAgainAfterRunningOutOfDescriptors) {
    cmdtest::log_capture_t log;
    server_limits_t limits;
    limits.accept_retry_ms = 20;
    served_t s(limits);
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    // The undefined-behaviour checker needs a pipe to vet an object's type
    // the first time it sees a call; with no descriptor left it would report
    // the logger's signal as broken. One line logged beforehand settles that.
    PEL_LOG(LOG_DEBUG, "test: running out of descriptors");
    // The lowest free descriptor number becomes the limit: accept must fail.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(probe);
    rlimit old_limit;
    ::getrlimit(RLIMIT_NOFILE, &old_limit);
    rlimit low = old_limit;
    low.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &low));
    const sockaddr_un addr = cmdtest::unix_address(s.path);
    const int connected = ::connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const bool failed_accept = log.wait_for("server: accept: Too many open files");
    ::setrlimit(RLIMIT_NOFILE, &old_limit);
    ASSERT_EQ(0, connected);
    EXPECT_TRUE(failed_accept);
    std::ostringstream text;
    text << command_t("show");
    cmdtest::send_text(client, text.str());
    EXPECT_EQ("show", s.received.take());
    ::close(client);
}

TEST(IpcServer, NoSocketIsInheritedByChildPrograms) {
    std::vector<int> inheritable;
    served_t s;
    s.before_handling = [&](const std::string&) {
        // Runs while the accepted connection is open.
        DIR* d = ::opendir("/proc/self/fd");
        while (dirent* e = ::readdir(d)) {
            const int fd = std::atoi(e->d_name);
            char link[256] = {0};
            const std::string p = std::string("/proc/self/fd/") + e->d_name;
            if (e->d_name[0] == '.' || ::readlink(p.c_str(), link, sizeof link - 1) < 0)
                continue;
            if (std::string(link).compare(0, 7, "socket:") == 0 && !(::fcntl(fd, F_GETFD) & FD_CLOEXEC))
                inheritable.push_back(fd);
        }
        ::closedir(d);
    };
    kavex::ipc::pel_ipc_t(s.address, 100).show();
    EXPECT_EQ("show", s.received.take());
    EXPECT_TRUE(inheritable.empty());
}

TEST(IpcServer, DisabledServerAcceptsNothingMore) {
    served_t s;
    kavex::ipc::pel_ipc_t(s.address, 100).show();
    EXPECT_EQ("show", s.received.take());
    s.server->disable();
    // The socket still exists, but nobody reads it any more.
    const int fd = cmdtest::raw_connect(s.path);
    std::ostringstream text;
    text << command_t("show");
    cmdtest::send_text(fd, text.str());
    s.server.reset();
    EXPECT_TRUE(cmdtest::peer_closes(fd));
    ::close(fd);
    EXPECT_EQ(0u, s.received.size());
}

TEST(IpcServer, DestructionCutsReadsShortAndWaitsForHandlers) {
    cmdtest::mailbox_t events;
    std::unique_ptr<served_t> s(new served_t);
    s->before_handling = [&](const std::string& line) {
        events.put("start " + line);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        events.put("end " + line);
    };
    // One peer in the middle of its command, one whose handler runs.
    const int partial = cmdtest::raw_connect(s->path);
    cmdtest::send_text(partial, "22 serialization::archive 9 4 sh");
    kavex::ipc::pel_ipc_t(s->address, 100).show();
    EXPECT_EQ("start show", events.take());
    s->server.reset();
    // The handler had finished when the server was gone.
    EXPECT_EQ(1u, events.size());
    EXPECT_EQ("end show", events.take());
    EXPECT_TRUE(cmdtest::peer_closes(partial));
    ::close(partial);
}
