// Start-up and idle cost of the program as a user meets them.
//
// The staged kavex-pel starts on the display it is given, in a home that is
// not a first start (fresh bases, so no update runs; the stand-in daemon
// already up from a warm-up start). Measured from outside, by a small X
// client of this program that waits for events instead of polling:
//   - start-up: from the exec until "window1" is mapped, and until the
//     program answers a _NET_WM_PING sent to it (its main loop runs and
//     handles input); with start-up's own two-second pause, and without it
//     (KAVEX_TEST_START_PAUSE_MS=0, which a staged build honours);
//   - the child processes start-up runs in its first seconds, and the runs
//     of `mount` among them (under strace, when the machine has it);
//   - idle: after a quiet spell, resident and proportional set sizes
//     (/proc/<pid>/smaps_rollup), threads, then wake-ups (context switches)
//     per second and CPU over a measured spell;
//   - the same start-up and idle figures with a long-lived user's state:
//     ".results" and ".journal" of N records each, written by the program's
//     own code.
// The baseline, measured the same way in the same run: a minimal GTK 2 and
// libglade program that loads the same "pel_window.glade" and shows
// "window1". Figures are medians of the runs; the ratios are against the
// baseline.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_startup [--runs R]
//       [--settle S] [--idle S] [--history N] [--children S] [--warm-up 0|1]
//
// Measure an optimised build with a staging root:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//         -DKAVEX_STAGING_ROOT=$PWD/build-rel/stage
//   cmake --build build-rel --target stage bench_startup bench_startup_window
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "bench_history.h"
#include "bench_home.h"
#include "proc_field.h"
#include "base/values.h"

extern char** environ;

namespace {

typedef std::chrono::steady_clock clock_type;

const char* const window_title = "Kavex for Linux";
const double deadline_s = 120;

double since(clock_type::time_point start) { return std::chrono::duration<double>(clock_type::now() - start).count(); }

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string staged(const char* path) { return std::string(KAVEX_STAGING_ROOT) + path; }

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_s;
    for (char** e = environ; *e; ++e)
        env_s.push_back(*e);
    env_s.insert(env_s.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> argv, envp;
    std::vector<std::string> args_s = args;
    for (auto& a : args_s)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (auto& e : env_s)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The programs' own chatter would drown the report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0].c_str());
        std::exit(1);
    }
    return pid;
}

void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    const clock_type::time_point start = clock_type::now();
    int status;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (since(start) > 30) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Watches the root window for the program's main window and pings it.
class x_client_t {
public:
    x_client_t() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            std::fprintf(stderr, "bench_startup needs an X display (xvfb-run)\n");
            std::exit(2);
        }
        // A window may be gone before its properties are read (a pop-up
        // that came and went); such a window is simply not the one.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        root_ = DefaultRootWindow(display_);
        // GDK sends its answers to pings to the root window with these masks.
        XSelectInput(display_, root_, SubstructureNotifyMask);
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        ping_ = XInternAtom(display_, "_NET_WM_PING", False);
        wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
        XSync(display_, False);
    }
    ~x_client_t() { XCloseDisplay(display_); }

    struct times_t {
        double mapped = -1;
        double usable = -1;
    };

    // From `start` (the exec) until `pid` maps its main window, and until
    // it answers a ping.
    times_t watch(pid_t pid, clock_type::time_point start) {
        times_t t;
        Window window = 0;
        const long stamp = ++pings_;
        XEvent e;
        while (next_event(e, start)) {
            if (e.type == MapNotify && !window && is_main_window(e.xmap.window, pid)) {
                window = e.xmap.window;
                t.mapped = since(start);
                XEvent ping{};
                ping.xclient.type = ClientMessage;
                ping.xclient.window = window;
                ping.xclient.message_type = protocols_;
                ping.xclient.format = 32;
                ping.xclient.data.l[0] = static_cast<long>(ping_);
                ping.xclient.data.l[1] = stamp;
                ping.xclient.data.l[2] = static_cast<long>(window);
                XSendEvent(display_, window, False, NoEventMask, &ping);
                XFlush(display_);
            } else if (e.type == ClientMessage && window && e.xclient.message_type == protocols_ &&
                       static_cast<Atom>(e.xclient.data.l[0]) == ping_ && e.xclient.data.l[1] == stamp) {
                t.usable = since(start);
                break;
            }
        }
        return t;
    }

private:
    // Blocks on the connection until an event comes; false after the
    // deadline.
    bool next_event(XEvent& e, clock_type::time_point start) {
        while (!XPending(display_)) {
            const double left = deadline_s - since(start);
            if (left <= 0)
                return false;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left * 1000) + 1);
        }
        XNextEvent(display_, &e);
        return true;
    }

    bool is_main_window(Window w, pid_t pid) {
        char* name = nullptr;
        const bool titled = XFetchName(display_, w, &name) && name && std::strcmp(name, window_title) == 0;
        if (name)
            XFree(name);
        if (!titled)
            return false;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(display_, w, wm_pid_, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
                Success &&
            data && n == 1)
            ours = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data)
            XFree(data);
        return ours;
    }

    Display* display_;
    Window root_;
    Atom protocols_, ping_, wm_pid_;
    long pings_ = 0;
};

struct program_t {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
};

program_t baseline() {
    return {"baseline (GTK 2 + libglade, same form)",
            {BENCH_STARTUP_WINDOW, staged("/opt/kavex/doc/kavex-pel/pel_window.glade")},
            {}};
}
program_t pel_with_pause() { return {"kavex-pel", {staged("/opt/kavex/kavex-pel")}, {}}; }
program_t pel_without_pause() {
    return {"kavex-pel without the pause", {staged("/opt/kavex/kavex-pel")}, {"KAVEX_TEST_START_PAUSE_MS=0"}};
}

// ---------------------------------------------------------------------------
// Idle figures from /proc.

long field_kb(const std::string& file, const char* key) { return bench::proc_field(file, key); }

unsigned long long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command, which may hold blanks, in parentheses.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> f; ++i) {
        if (i == 14)
            utime = std::stoull(f);
        if (i == 15)
            stime = std::stoull(f);
    }
    return utime + stime;
}

unsigned long long context_switches(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    unsigned long long sum = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string status = dir + "/" + e->d_name + "/status";
            const long v = field_kb(status, "voluntary_ctxt_switches:");
            const long nv = field_kb(status, "nonvoluntary_ctxt_switches:");
            sum += static_cast<unsigned long long>(std::max(0L, v) + std::max(0L, nv));
        }
        ::closedir(d);
    }
    return sum;
}

typedef std::map<std::string, double> figures_t;

// A program that is up: quiet for `settle` seconds, then watched for
// `idle`; ended afterwards.
figures_t idle_figures(pid_t pid, double settle, double idle) {
    figures_t f;
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const std::string proc = "/proc/" + std::to_string(pid);
    f["rss_mb"] = field_kb(proc + "/smaps_rollup", "Rss:") / 1024.0;
    f["pss_mb"] = field_kb(proc + "/smaps_rollup", "Pss:") / 1024.0;
    f["threads"] = static_cast<double>(field_kb(proc + "/status", "Threads:"));
    const unsigned long long ticks0 = cpu_ticks(pid), switches0 = context_switches(pid);
    const clock_type::time_point t0 = clock_type::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idle));
    const double spell = since(t0);
    const unsigned long long ticks1 = cpu_ticks(pid), switches1 = context_switches(pid);
    f["cpu_percent"] = 100.0 * static_cast<double>(ticks1 - ticks0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / spell;
    f["wakeups_per_s"] = static_cast<double>(switches1 - switches0) / spell;
    end(pid);
    return f;
}

// ---------------------------------------------------------------------------
// Children under strace.

struct children_t {
    int all = -1;
    int mount = -1;
};

children_t count_children(const program_t& p, double seconds, const std::string& home) {
    children_t c;
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        return c;
    const std::string log = home + "/strace.log";
    std::vector<std::string> args = {"strace", "-f", "-qq", "-e", "trace=execve", "-o", log};
    args.insert(args.end(), p.args.begin(), p.args.end());
    const pid_t pid = spawn(args, p.env);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The program first: strace ended alone would leave it running, and
    // holding the pid file that every later start finds.
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; children >> child;) {
        ::kill(child, SIGTERM);
        const clock_type::time_point start = clock_type::now();
        while (::kill(child, 0) == 0 && since(start) < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    end(pid);
    std::ifstream in(log);
    c.all = 0;
    c.mount = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("execve(\"") == std::string::npos || line.find(" = -1 ") != std::string::npos)
            continue;
        ++c.all;
        if (line.find("/mount\"") != std::string::npos)
            ++c.mount;
    }
    // The program's own exec is no child; without it strace did not run.
    if (c.all == 0)
        return children_t();
    --c.all;
    return c;
}

void print_idle(const char* name, const figures_t& f, const figures_t& base) {
    std::printf("  %-36s RSS %6.1f MB (%4.2fx)  PSS %6.1f MB (%4.2fx)  threads %2.0f  wake-ups %6.2f/s  CPU %5.3f %%\n",
                name, f.at("rss_mb"), f.at("rss_mb") / base.at("rss_mb"), f.at("pss_mb"),
                f.at("pss_mb") / base.at("pss_mb"), f.at("threads"), f.at("wakeups_per_s"), f.at("cpu_percent"));
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    double settle = 10, idle = 60, children_s = 12;
    long history = 100000;
    bool warm_up = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr,
                         "usage: bench_startup [--runs R] [--settle S] [--idle S] [--history N] "
                         "[--children S]\n");
            return 2;
        }
        if (arg == "--runs")
            runs = std::atoi(argv[++i]);
        else if (arg == "--settle")
            settle = std::atof(argv[++i]);
        else if (arg == "--idle")
            idle = std::atof(argv[++i]);
        else if (arg == "--history")
            history = std::atol(argv[++i]);
        else if (arg == "--children")
            children_s = std::atof(argv[++i]);
        else if (arg == "--warm-up")
            warm_up = std::atoi(argv[++i]) != 0;
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (runs < 1 || idle <= 0 || settle < 0 || history < 0) {
        std::fprintf(stderr, "--runs and --idle must be positive\n");
        return 2;
    }
    // The programs started here must not be counted as this process's
    // threads: nothing else runs before the children are forked.
    bench::home_t home;
    x_client_t x;
    const program_t programs[] = {baseline(), pel_without_pause(), pel_with_pause()};

    // A warm-up start brings the stand-in daemon up and the files into the
    // cache; not measured.
    if (warm_up) {
        const clock_type::time_point start = clock_type::now();
        const pid_t pid = spawn(pel_without_pause().args, pel_without_pause().env);
        x.watch(pid, start);
        end(pid);
    }

    // Started, timed, and ended; the last run's baseline and program (with
    // the pause, as users start it) stay up for the idle figures.
    std::map<std::string, std::vector<double>> mapped, usable;
    pid_t idle_baseline = -1, idle_pel = -1;
    for (int r = 0; r < runs; ++r)
        for (int i = 0; i < 3; ++i) {
            const program_t& p = programs[i];
            const clock_type::time_point start = clock_type::now();
            const pid_t pid = spawn(p.args, p.env);
            const x_client_t::times_t t = x.watch(pid, start);
            if (t.usable < 0) {
                std::fprintf(stderr, "%s: window never answered\n", p.name);
                end(pid);
                return 1;
            }
            mapped[p.name].push_back(t.mapped);
            usable[p.name].push_back(t.usable);
            if (r == runs - 1 && i == 0)
                idle_baseline = pid;
            else if (r == runs - 1 && i == 2)
                idle_pel = pid;
            else
                end(pid);
        }
    const figures_t base_idle = idle_figures(idle_baseline, settle, idle);
    const figures_t pel_idle = idle_figures(idle_pel, settle, idle);

    const children_t kids = count_children(pel_with_pause(), children_s, home.path);

    figures_t history_idle;
    std::vector<double> history_usable;
    if (history > 0) {
        bench::write_history(history);
        for (int r = 0; r < runs; ++r) {
            const clock_type::time_point start = clock_type::now();
            const pid_t pid = spawn(pel_without_pause().args, pel_without_pause().env);
            history_usable.push_back(x.watch(pid, start).usable);
            if (r == runs - 1)
                history_idle = idle_figures(pid, settle, idle);
            else
                end(pid);
        }
    }

    const double base_usable = median(usable[programs[0].name]);
    std::printf("Start-up from exec, median of %d runs (seconds; ratio to the baseline's usable time):\n", runs);
    for (const program_t& p : programs)
        std::printf("  %-36s mapped %6.3f   usable %6.3f   (%5.2fx)\n", p.name, median(mapped[p.name]),
                    median(usable[p.name]), median(usable[p.name]) / base_usable);
    if (history > 0)
        std::printf("  %-36s usable %6.3f   (%5.2fx)\n", "kavex-pel, long history, no pause", median(history_usable),
                    median(history_usable) / base_usable);
    if (kids.all >= 0)
        std::printf("\nChild processes in the first %.0f s: %d, of them mount: %d\n", children_s, kids.all, kids.mount);
    else
        std::printf("\nChild processes: not counted (no strace)\n");
    std::printf("\nIdle after %.0f s, measured over %.0f s (ratio to the baseline):\n", settle, idle);
    print_idle("baseline", base_idle, base_idle);
    print_idle("kavex-pel", pel_idle, base_idle);
    if (history > 0)
        print_idle(("kavex-pel, history of " + std::to_string(history)).c_str(), history_idle, base_idle);
    return 0;
}
