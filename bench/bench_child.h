#pragma once
// What the window benchmarks share: each measure runs in a child process of
// its own (the application object exists once per process), which starts the
// program in a throw-away home and hands its figures back to the parent as
// "name value" lines through a pipe.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <gtk/gtk.h>

#include "bench_home.h"
#include "core/pel_main.h"

namespace bench {

// The figures of one run.
typedef std::map<std::string, double> figures_t;

// Notes when a widget is drawn.
struct drawn_t {
    static gboolean exposed(GtkWidget*, GdkEventExpose*, gpointer data) {
        *static_cast<bool*>(data) = true;
        return FALSE;
    }
    explicit drawn_t(GtkWidget* view) { id = g_signal_connect_after(view, "expose-event", G_CALLBACK(exposed), &done); }
    bool done = false;
    gulong id = 0;
};

// Starts the program, as "kavex-pel" without arguments, in the home the
// child has filled. A staged build leaves out start-up's pause for the
// monitor and the daemon, which the benchmarks measure nothing of.
inline void start_program() {
    ::setenv("KAVEX_TEST_START_PAUSE_MS", "0", 1);
    char name[] = "kavex-pel";
    char* argv[] = {name, nullptr};
    int argc = 1;
    char** argvp = argv;
    pel::pel_main()->init(argc, argvp);
}

// Hands the figures to the parent and ends the child (the program's objects
// are left as they are: nothing of them is measured any more).
[[noreturn]] inline void hand_over(int fd, const figures_t& figures) {
    std::string text;
    for (const auto& f : figures)
        text += f.first + " " + std::to_string(f.second) + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::_Exit(1);
    std::fflush(nullptr);
    std::_Exit(0);
}

// Runs `child` in a child process, given an empty home to fill and the pipe
// to hand its figures over; false where it could not run or failed.
inline bool run_child(const std::function<void(const home_t& home, int fd)>& child, figures_t& figures) {
    // The child's home goes with this function: the child ends with _Exit.
    const home_t home = home_t::empty();
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        child(home, out[1]);
        std::_Exit(1);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return false;
    }
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::istringstream in(text);
    std::string key;
    double value;
    while (in >> key >> value)
        figures[key] = value;
    return true;
}

} // namespace bench
