// Pieces of scan requests that never become whole, sent to the running
// program over its command socket as a second start sends them: they cost
// the program what arrived, not the pieces they announce, and what they held
// is given back once the program gives up on them. Hundreds of megabytes of
// them cost the program a bounded part of that, and the program, running as
// the person who sent them, obeys SIGTERM while it gives up on them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command_test_support.h"
#include "engine_home.h"
#include "eventually.h"
#include "pel_program.h"
#include "sockets/ipc_command.h"
#include "user_engine_home.h"

namespace {

using engine_test::engine_home_t;
using kavex_test::eventually;
using pel_test::pel_program_t;

// The resident memory of `pid` in kB, from the kernel's figures; -1 when
// there is none.
long resident_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Sends one command on a connection of its own and returns once the program
// closed it, that is once the command's job is queued: commands sent one
// after another are handled in that order.
bool send_command(const std::string& socket, const kavex::ipc::command_t& cmd) {
    const int fd = cmdtest::raw_connect(socket);
    if (fd < 0)
        return false;
    cmdtest::send_text(fd, kavex::ipc::to_archive(cmd));
    ::shutdown(fd, SHUT_WR);
    const bool closed = cmdtest::peer_closes(fd);
    ::close(fd);
    return closed;
}

// Piece 1 of the most pieces a part may announce, of part `number` of a
// request of the most parts, without paths: about a hundred bytes.
kavex::ipc::command_t announcing(const std::string& request, unsigned number) {
    return kavex::ipc::command_t("scan")("args", "")("part", request + ":" + std::to_string(number) +
                                                                 ":100000")("piece", "1:1024")("files", "100000");
}

// A request in one piece, whole at once: once the program logs it, every
// command sent before is handled.
kavex::ipc::command_t whole_request(const std::string& request, const std::string& folder) {
    return kavex::ipc::command_t("scan")("args", folder)("part", request + ":1:1")("piece", "1:1");
}

TEST(ScanPieces, TwentyThousandAnnouncingCommandsCostWhatArrivedAndAreGivenBack) {
    engine_home_t home;
    const std::string folder = home.path + "/picked";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    const std::string socket = home.kavex_dir() + "/.kavex-pel";
    // The sanitized build keeps every freed block in a quarantine of up to
    // 256 MB to catch uses after a free: memory no build of the program
    // holds, left out of the figures. Other builds ignore the variable.
    pel_program_t program(home, {"--tray", "-d", "info"},
                          {"KAVEX_TEST_PARTS_WAIT_MS=10000",
                           "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
    // The socket file is there a moment before the program listens on it.
    ASSERT_TRUE(eventually([&] { return send_command(socket, announcing("warm", 1)); })) << program.output();

    // A first burst makes whatever handling commands makes once (threads,
    // caches), so that the idle figure is taken after it.
    for (unsigned i = 2; i <= 500; ++i)
        ASSERT_TRUE(send_command(socket, announcing("warm", i))) << i;
    ASSERT_TRUE(send_command(socket, whole_request("mark1", folder)));
    ASSERT_TRUE(program.wait_for("request mark1 came")) << program.output();
    ASSERT_TRUE(program.wait_for("parts of a request did not come whole")) << program.output();
    const long idle = resident_kb(program.pid());
    ASSERT_GT(idle, 0);

    // From a few senders at once, as the second starts of several picks
    // would: the program serves each connection on a thread of its own.
    const unsigned commands = 20000, senders = 4;
    std::atomic<unsigned> failed(0);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < senders; ++t)
        threads.emplace_back([&, t] {
            for (unsigned i = 1 + t; i <= commands; i += senders)
                if (!send_command(socket, announcing("many", i)))
                    ++failed;
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(0u, failed.load());
    ASSERT_TRUE(send_command(socket, whole_request("mark2", folder)));
    ASSERT_TRUE(program.wait_for("request mark2 came")) << program.output();
    const long waiting = resident_kb(program.pid());
    // Each piece costs its own bookkeeping, some hundreds of bytes (twice
    // that in the sanitized build, whose every block has guard zones around
    // it); reserved for every piece announced, the commands took half a
    // gigabyte.
    const long bound_kb = 32 * 1024;
    EXPECT_LE(waiting - idle, bound_kb) << "idle " << idle << " kB, " << commands << " announcing commands waiting "
                                        << waiting << " kB";

    // Given up on, the request gives its memory back.
    ASSERT_TRUE(eventually(
        [&] {
            const std::string out = program.output();
            size_t n = 0;
            for (size_t at = out.find("parts of a request did not come whole"); at != std::string::npos;
                 at = out.find("parts of a request did not come whole", at + 1))
                ++n;
            return n >= 2;
        },
        std::chrono::seconds(120)))
        << program.output();
    const long given_up = resident_kb(program.pid());
    std::cout << "resident: idle " << idle << " kB, " << commands << " announcing commands waiting " << waiting
              << " kB, given up on " << given_up << " kB\n";
    EXPECT_LE(given_up - idle, bound_kb) << "idle " << idle << " kB, after the request was given up on " << given_up
                                         << " kB";
}

// A peer of the person in a process of its own, forked while the test runs
// no other thread (a child forked beside threads may block for good on a lock
// one of them held). Once handed the program's socket
// it becomes the person and sends the commands `command` makes, numbered
// from 1, each on a connection of its own and each once the program took the
// one before; then it says how many were taken.
class peer_process_t {
public:
    peer_process_t(unsigned commands, const std::function<kavex::ipc::command_t(unsigned)>& command) {
        int go[2], done[2];
        if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(1);
            ::close(go[1]);
            ::close(done[0]);
            std::string socket;
            char c;
            while (::read(go[0], &c, 1) == 1)
                socket += c;
            if (socket.empty() || ::setgroups(0, nullptr) != 0 || ::setgid(kavex_test::other_uid) != 0 ||
                ::setuid(kavex_test::other_uid) != 0)
                ::_exit(2);
            unsigned taken = 0;
            for (unsigned i = 1; i <= commands; ++i)
                if (send_command(socket, command(i)))
                    ++taken;
            const std::string said = std::to_string(taken);
            if (::write(done[1], said.data(), said.size()) < 0)
                ::_exit(3);
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(done[1]);
        go_ = go[1];
        done_ = done[0];
    }
    ~peer_process_t() {
        if (go_ >= 0)
            ::close(go_);
        ::close(done_);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    peer_process_t(const peer_process_t&) = delete;
    peer_process_t& operator=(const peer_process_t&) = delete;

    void go(const std::string& socket) {
        if (::write(go_, socket.data(), socket.size()) != static_cast<ssize_t>(socket.size()))
            ADD_FAILURE() << "cannot hand the socket to the peer";
        ::close(go_);
        go_ = -1;
    }
    // Without waiting: whether the peer has sent everything.
    bool done() {
        pollfd p = {done_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // Once done: how many commands the program took.
    unsigned taken() {
        char text[32] = {0};
        const ssize_t n = ::read(done_, text, sizeof text - 1);
        return n > 0 ? static_cast<unsigned>(std::stoul(text)) : 0;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    int done_ = -1;
};

// Piece `number` of 1024 of a request in one part that says it holds a
// million files, of distinct paths made by `path` (0, 1, ...): about a
// megabyte, as much as a second start puts in one command.
kavex::ipc::command_t megabyte_piece(unsigned number, const std::function<std::string(unsigned, unsigned)>& path) {
    std::string paths;
    for (unsigned i = 0; paths.size() < kavex::ipc::max_command_bytes - 8192; ++i) {
        if (!paths.empty())
            paths += ',';
        paths += path(number, i);
    }
    return kavex::ipc::command_t("scan")("args", paths)("part", "never0whole:1:1")(
        "piece", std::to_string(number) + ":1024")("files", "1000000");
}

// The program run as the person, with `args`, in their home, with the
// display's key copied for them; the sanitized build holds no freed block for
// a while (see above).
std::unique_ptr<pel_program_t> person_program(const app_test::user_engine_home_t& home,
                                              const std::vector<std::string>& args,
                                              const std::vector<std::string>& env = {}) {
    std::vector<std::string> extra = {
        "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"};
    if (const char* key = std::getenv("XAUTHORITY")) {
        const std::string own = home.path + "/.Xauthority";
        std::ofstream(own) << pel_test::read_file(key);
        if (::chown(own.c_str(), kavex_test::other_uid, kavex_test::other_uid) == 0)
            extra.push_back("XAUTHORITY=" + own);
    }
    extra.insert(extra.end(), env.begin(), env.end());
    const std::string person = std::to_string(kavex_test::other_uid);
    return std::unique_ptr<pel_program_t>(new pel_program_t(
        home.path, args, extra, {"/usr/bin/setpriv", "--reuid=" + person, "--regid=" + person, "--clear-groups"}));
}

// Once the program took a whole request of one empty folder, it listens and
// has made what a first command makes.
bool listening(pel_program_t& program, const std::string& socket, const std::string& folder) {
    return eventually([&] { return send_command(socket, whole_request("first", folder)); }) &&
           program.wait_for("request first came");
}

// Four hundred megabytes of pieces of a request that never comes whole, sent
// by the person to the program running as the person: what waits is bounded,
// the pieces past the bound are refused, and the program grows by a bounded
// part of what was sent.
TEST(ScanPieces, FourHundredMegabytesOfARequestNeverWholeCostABoundedPart) {
    app_test::user_engine_home_t home({});
    const std::string folder = home.path + "/picked";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    app_test::give_to_user(home.path);
    const unsigned pieces = 400;
    // Paths of some two hundred bytes, as a pick in the file manager has.
    peer_process_t peer(pieces, [](unsigned number) {
        return megabyte_piece(number, [](unsigned piece, unsigned i) {
            return "/home/person/Documents/" + std::to_string(piece) + "/" + std::to_string(i) + "-" +
                   std::string(170, 'n');
        });
    });
    const auto program = person_program(home, {"--tray", "-d", "info"});
    const std::string socket = home.kavex_dir() + "/.kavex-pel";
    ASSERT_TRUE(listening(*program, socket, folder)) << program->output();
    const long idle = resident_kb(program->pid());
    ASSERT_GT(idle, 0);
    peer.go(socket);
    ASSERT_TRUE(eventually([&] { return peer.done(); }, std::chrono::minutes(15)));
    EXPECT_EQ(pieces, peer.taken());
    const long waiting = resident_kb(program->pid());
    std::cout << "resident: idle " << idle << " kB, " << pieces << " MB of pieces sent: " << waiting << " kB\n";
    EXPECT_TRUE(program->output_contains(": refused, ")) << program->output().substr(0, 4000);
    // What a request may hold (64 MB, counted with each path's bookkeeping),
    // in blocks the sanitized build surrounds with guard zones, and what the
    // pieces read and refused left in the threads' arenas. Unbounded, the
    // pieces took more than they weighed.
    const long bound_kb = 200 * 1024;
    EXPECT_LE(waiting - idle, bound_kb) << "idle " << idle << " kB, with the pieces " << waiting << " kB";
}

// The program ends on SIGTERM at the moment it gives up on a request of ten
// million paths that never came whole, rather than once it has handled them
// one by one: it keeps only as many as it may, and hands them to the scanner
// without a step for each on the GTK thread.
TEST(ScanPieces, SigtermIsObeyedWhileAHugeRequestIsGivenUpOn) {
    app_test::user_engine_home_t home({});
    const std::string folder = home.path + "/picked";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    app_test::give_to_user(home.path);
    const unsigned pieces = 120;
    // Short paths, as many as a megabyte holds: some ninety thousand a piece.
    peer_process_t peer(pieces, [](unsigned number) {
        return megabyte_piece(number, [](unsigned piece, unsigned i) {
            char path[32];
            std::snprintf(path, sizeof path, "/p%03u%05u", piece, i);
            return std::string(path);
        });
    });
    // Given up on a while after its last piece.
    const auto program = person_program(home, {"--tray", "-d", "info"}, {"KAVEX_TEST_PARTS_WAIT_MS=10000"});
    const std::string socket = home.kavex_dir() + "/.kavex-pel";
    ASSERT_TRUE(listening(*program, socket, folder)) << program->output();
    peer.go(socket);
    ASSERT_TRUE(eventually([&] { return peer.done(); }, std::chrono::minutes(15)));
    ASSERT_TRUE(program->wait_for("parts of a request did not come whole")) << program->output().substr(0, 4000);
    program->signal(SIGTERM);
    // Only bounds a failure: a program that obeys ends within seconds.
    EXPECT_EQ(SIGTERM, pel_test::exit_code(program->wait_exit(std::chrono::seconds(60))));
}

} // namespace
