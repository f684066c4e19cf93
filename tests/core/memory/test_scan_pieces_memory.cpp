// Pieces of scan requests that never become whole, sent to the running
// program over its command socket as a second start sends them: they cost
// the program what arrived, not the pieces they announce, and what they held
// is given back once the program gives up on them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "command_test_support.h"
#include "engine_home.h"
#include "eventually.h"
#include "pel_program.h"
#include "sockets/ipc_command.h"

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

} // namespace
