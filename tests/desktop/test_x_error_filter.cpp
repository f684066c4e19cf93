#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <glib.h>

#include "child_wait.h"
#include "private_display.h"

extern char** environ;

namespace {

const char* const helper = KAVEX_TEST_BUILD_DIR "/tests/desktop/pointer_race/pointer_race_helper";

// A helper started with its standard input and output on pipes of ours.
struct helper_t {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    std::string read;

    explicit helper_t(std::vector<std::string> args) {
        int to[2], from[2];
        if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from[1], STDOUT_FILENO);
        args.insert(args.begin(), helper);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (posix_spawn(&pid, helper, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(to[0]);
        ::close(from[1]);
        in = to[1];
        out = from[0];
    }
    ~helper_t() {
        close_input();
        if (out >= 0)
            ::close(out);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    helper_t(const helper_t&) = delete;
    helper_t& operator=(const helper_t&) = delete;

    void close_input() {
        if (in >= 0)
            ::close(in);
        in = -1;
    }

    // The next line of its output; empty at its end. Waits up to 100 ms.
    bool take_line(std::string& line) {
        const std::string::size_type end = read.find('\n');
        if (end != std::string::npos) {
            line = read.substr(0, end);
            read.erase(0, end + 1);
            return true;
        }
        pollfd p = {out, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            return false;
        char buf[256];
        const ssize_t n = ::read(out, buf, sizeof buf);
        if (n <= 0) {
            line.clear();
            return true;
        }
        read.append(buf, static_cast<size_t>(n));
        return take_line(line);
    }

    // Its wait status once it ended; -1 while it runs.
    int ended() {
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, WNOHANG) != pid)
            return -1;
        pid = -1;
        return status;
    }
};

// Bounds only a failure: a walker that hangs holds the server, and so the
// other helper too.
const auto bound = std::chrono::seconds(180);

} // namespace

// Another program's window under the pointer goes with its program while GTK
// looks through it for the window under the pointer (here for a tooltip that
// changes): the program lives on, and its look ends instead of hanging with
// the server grabbed. On a display of the test's own, whose whole screen the
// vanishing windows cover.
TEST(XErrorFilter, TheProgramLivesWhileWindowsOfOthersVanishUnderThePointer) {
    private_display_t display;
    helper_t walker({"walk", "10"});
    ASSERT_GT(walker.pid, 0) << "cannot start " << helper;
    const auto until = std::chrono::steady_clock::now() + bound;
    std::string line;
    while (!walker.take_line(line) && std::chrono::steady_clock::now() < until) {
    }
    ASSERT_EQ("walking", line) << "the walker did not start";

    // Enough ends for the walker to meet ten of them in the middle of its
    // look many times over; it stops at the tenth.
    helper_t ender({"end-windows", "5000"});
    ASSERT_GT(ender.pid, 0);
    bool done = false;
    while (!(done = walker.take_line(line)) && std::chrono::steady_clock::now() < until) {
        if (ender.ended() != -1)
            walker.close_input();
    }
    ASSERT_TRUE(done) << "the walker hung";
    const int status = kavex_test::wait_child(walker.pid);
    walker.pid = -1;
    ASSERT_NE(-1, status) << "the walker did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the walker died, status " << status;
    long met = 0;
    ASSERT_EQ(1, std::sscanf(line.c_str(), "met %ld", &met)) << "the walker said: " << line;
    EXPECT_GT(met, 0) << "no window vanished in the middle of a look: the test proved nothing";
}

// The filter lets the error pass only where GTK's pointer queries come to the
// program's own, which reports a failed query as one with no child: a
// program whose link lost that symbol would log it and die as before.
TEST(XErrorFilter, TheProgramsGiveGtkTheirOwnPointerQuery) {
    for (const char* program : {KAVEX_TEST_BUILD_DIR "/src/kavex-pel", KAVEX_TEST_BUILD_DIR "/hubsetup/hubsetup-gui"}) {
        const gchar* argv[] = {"nm", "--dynamic", "--defined-only", program, nullptr};
        gchar* out = nullptr;
        gint status = -1;
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                 &out, nullptr, &status, nullptr))
            << "cannot run nm";
        const std::string symbols = out ? out : "";
        g_free(out);
        EXPECT_EQ(0, status) << program;
        EXPECT_NE(std::string::npos, symbols.find(" T XQueryPointer\n")) << program << " does not export XQueryPointer";
    }
}
