#pragma once
// A desktop of the test's own, as a user meets the program: a private X
// server with a system tray, the helpers that look at it from outside
// (xdotool, import), and polling of what is observable against a deadline.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "eventually.h"
#include "kavex_test_paths.h"

extern char** environ;

namespace endtoend {

using kavex_test::eventually;

// Runs a helper program to its end (a minute at most: a helper that hangs
// must not hang the test); its standard output, or "" when it failed.
inline std::string run(const std::vector<std::string>& args, int* status_out = nullptr) {
    std::vector<gchar*> argv = {const_cast<gchar*>("timeout"), const_cast<gchar*>("60")};
    for (const auto& a : args)
        argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = -1;
    const gboolean ok =
        g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &out, nullptr, &status, nullptr);
    std::string text = ok && out ? out : "";
    g_free(out);
    if (status_out)
        *status_out = ok ? status : -1;
    return text;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
        } else {
            out.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

// A process of the desktop, started with an argument vector and stopped by
// its pid (SIGTERM, then SIGKILL) when the test ends.
class process_t {
public:
    process_t() = default;
    explicit process_t(const std::vector<std::string>& args, int stdout_fd = -1) {
        std::vector<char*> argv;
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, null_fd, 0);
        posix_spawn_file_actions_adddup2(&actions, stdout_fd >= 0 ? stdout_fd : null_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, null_fd, 2);
        const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(null_fd);
        if (rc != 0)
            throw std::runtime_error("cannot start " + args[0]);
    }
    ~process_t() { stop(); }
    process_t(const process_t&) = delete;
    process_t& operator=(const process_t&) = delete;

    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        if (!eventually([&] { return ::waitpid(pid_, nullptr, WNOHANG) != 0; }, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

    // False once the process ended by itself; its wait status then in
    // `status`.
    bool running(int& status) {
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == 0)
            return pid_ > 0;
        pid_ = -1;
        return false;
    }

private:
    pid_t pid_ = -1;
};

// The longest a part of the desktop may take to come up: it only turns a
// part that never comes into a failed test, and a loaded machine may need
// much of it.
const std::chrono::seconds desktop_deadline{120};

// The tray host's program; KAVEX_TEST_TRAY_HOST names another (the
// harness's own test gives one that ends at once).
inline std::string tray_host_program() {
    const char* host = std::getenv("KAVEX_TEST_TRAY_HOST");
    return host && *host ? host : "trayer";
}

// Waits until `fd` has something to read, or its writers are gone; false
// at the deadline.
inline bool readable_within(int fd, std::chrono::milliseconds deadline) {
    pollfd p = {fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, static_cast<int>(deadline.count()));
        if (n >= 0 || errno != EINTR)
            return n > 0;
    }
}

// Xvfb on a display number it picks itself, and trayer on it; DISPLAY names
// it for this test program and every program it starts.
class display_t {
public:
    display_t() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        // -displayfd writes the number once the server listens; the write end
        // must stay open in the server, hence a descriptor without CLOEXEC.
        const int server_end = ::dup(fds[1]);
        ::close(fds[1]);
        xvfb_ = std::make_unique<process_t>(std::vector<std::string>{
            "Xvfb", "-displayfd", std::to_string(server_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        ::close(server_end);
        // A server that neither writes nor ends must not hold the test.
        std::string number;
        char c;
        if (readable_within(fds[0], desktop_deadline))
            while (::read(fds[0], &c, 1) == 1 && c != '\n')
                number += c;
        ::close(fds[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb did not start");
        name_ = ":" + number;
        ::setenv("DISPLAY", name_.c_str(), 1);
        const std::string host = tray_host_program();
        // A host that ended will not come up: said at once, not at the
        // deadline. On a loaded machine trayer now and then cannot open a
        // display that has just come up, and ends; it is started again a few
        // times before that counts. It runs without the tests' fatal
        // warnings, which are there for our programs, not for it.
        int status = 0;
        bool ended = true;
        for (int attempt = 0; attempt < 3 && ended; ++attempt) {
            tray_ = std::make_unique<process_t>(std::vector<std::string>{"env", "-u", "G_DEBUG", "setsid", host,
                                                                         "--edge", "bottom", "--align", "left",
                                                                         "--widthtype", "request"});
            ended = false;
            if (!eventually(
                    [&] {
                        ended = !tray_->running(status);
                        return ended || !run({"xdotool", "search", "--classname", "trayer"}).empty();
                    },
                    desktop_deadline))
                throw std::runtime_error(host + " did not come up on " + name_);
        }
        if (ended)
            throw std::runtime_error(host + " did not come up on " + name_ + " (it ended with wait status " +
                                     std::to_string(status) + ")");
    }
    ~display_t() {
        tray_.reset();
        xvfb_.reset();
    }

    const std::string& name() const { return name_; }

    // The ids of the shown windows of the program whose title matches the
    // pattern.
    static std::vector<std::string> windows(const std::string& title_pattern) {
        const std::regex title(title_pattern);
        std::vector<std::string> ids;
        for (const std::string& id : lines(run({"xdotool", "search", "--onlyvisible", "--classname", "kavex-pel"}))) {
            const std::vector<std::string> name = lines(run({"xdotool", "getwindowname", id}));
            if (std::regex_search(name.empty() ? std::string() : name.front(), title))
                ids.push_back(id);
        }
        return ids;
    }

    // Waits until a window with this title shows; its id, or "" at the
    // deadline.
    static std::string wait_window(const std::string& title_pattern) {
        std::string id;
        eventually([&] {
            const auto ids = windows(title_pattern);
            if (!ids.empty())
                id = ids.front();
            return !id.empty();
        });
        return id;
    }

    // Keys typed into a window as a user would, with the keyboard focus on it
    // (there is no window manager to give it).
    static void keys(const std::string& window, const std::vector<std::string>& keys) {
        run({"xdotool", "windowfocus", "--sync", window});
        std::vector<std::string> args = {"xdotool", "key", "--delay", "100", "--window", window};
        args.insert(args.end(), keys.begin(), keys.end());
        run(args);
    }

    // Keeps a picture of the screen and the program's output in the build
    // tree, named after the test, and says where they are.
    void keep_evidence(const std::string& program_output) const {
        const std::string base = evidence_base();
        run({"import", "-display", name_, "-window", "root", base + ".png"});
        std::cout << "screenshot: " << base << ".png\n";
        keep_log(program_output);
    }
    // The program's output alone, where no display came up.
    static void keep_log(const std::string& program_output) {
        const std::string base = evidence_base();
        std::ofstream(base + ".log") << program_output;
        std::cout << "program log: " << base << ".log\n";
    }

private:
    static std::string evidence_base() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(KAVEX_TEST_BUILD_DIR) + "/endtoend-" + info->test_suite_name() + "." + info->name();
    }

    std::unique_ptr<process_t> xvfb_;
    std::unique_ptr<process_t> tray_;
    std::string name_;
};

} // namespace endtoend
