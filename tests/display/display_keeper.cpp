// display_keeper start PIDFILE | display_keeper stop PIDFILE
//
// One client of the tests' own, connected to the test display ($DISPLAY) for
// the whole test run. An X server started without -noreset (plain xvfb-run)
// resets whenever its last client leaves and, while it resets, drops the
// clients that are connecting: test programs that start and end beside each
// other leave it without a client now and then, and a program starting at
// that moment ends with "cannot open display". With this client connected the
// server never sees its last client leave.
//
//   start  ends the keeper an earlier run left on PIDFILE, then connects and
//          stays in the background; returns once it is connected (0), or
//          with 77 when it keeps nothing (the display accepts no client, or
//          the keeper could not start), so that ctest counts the setup as
//          skipped and runs the tests all the same. Without a display there
//          is nothing to keep: 0 at once.
//   stop   ends the keeper of PIDFILE and waits until it has ended.
//
// The keeper holds a write lock on PIDFILE as long as it runs: the lock, not
// the number written in the file, names the process to end, so the number a
// keeper left long ago never names another process. The keeper also ends by
// itself when the server goes away.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int kept = 0;
constexpr int nothing_kept = 77;

// A server that is resetting drops the clients connecting meanwhile for a
// moment: the keeper tries again, 20 ms apart, for five seconds.
constexpr int connect_tries = 250;
constexpr long connect_pause_ns = 20 * 1000 * 1000;
// A server that takes the connection but never answers ends the keeper
// (SIGALRM's default action) rather than holding up the run.
constexpr unsigned connect_bound_s = 30;
// How long stop waits for the keeper to end after SIGTERM.
constexpr unsigned stop_bound_s = 60;

void complain(const char* what, const char* path) {
    std::fprintf(stderr, "display_keeper: %s %s: %s\n", what, path, std::strerror(errno));
}

struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

void on_alarm(int) {}

// Ends the keeper that holds the lock on `path` and waits until it has ended;
// false when one may still run.
bool stop(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        complain("cannot open", path);
        return false;
    }
    struct flock holder = whole_file(F_WRLCK);
    if (::fcntl(fd, F_GETLK, &holder) != 0) {
        complain("cannot look at the lock of", path);
        ::close(fd);
        return false;
    }
    if (holder.l_type != F_UNLCK) {
        if (::kill(holder.l_pid, SIGTERM) != 0 && errno != ESRCH) {
            complain("cannot end the keeper of", path);
            ::close(fd);
            return false;
        }
        // The lock comes free when the keeper has ended. The alarm, caught
        // without SA_RESTART, ends the wait in EINTR.
        struct sigaction action {};
        struct sigaction old {};
        action.sa_handler = on_alarm;
        ::sigaction(SIGALRM, &action, &old);
        ::alarm(stop_bound_s);
        struct flock lock = whole_file(F_WRLCK);
        const int waited = ::fcntl(fd, F_SETLKW, &lock);
        ::alarm(0);
        ::sigaction(SIGALRM, &old, nullptr);
        if (waited != 0) {
            std::fprintf(stderr, "display_keeper: the keeper of %s (pid %d) did not end\n", path,
                         static_cast<int>(holder.l_pid));
            ::close(fd);
            return false;
        }
    }
    ::unlink(path);
    ::close(fd);
    return true;
}

Display* connect() {
    ::alarm(connect_bound_s);
    for (int i = 0; i < connect_tries; ++i) {
        if (Display* display = XOpenDisplay(nullptr)) {
            ::alarm(0);
            return display;
        }
        const timespec pause{0, connect_pause_ns};
        ::nanosleep(&pause, nullptr);
    }
    ::alarm(0);
    return nullptr;
}

// Xlib calls this when the connection breaks, which for the keeper only
// happens when the server goes away; it must not return.
int server_gone(Display*) { ::_exit(0); }

// The keeper itself, in the child: writes one byte to `ready` once it holds
// the display and the lock; the pipe closes without it when it gives up.
[[noreturn]] void keep(const char* path, int ready) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        complain("cannot open", path);
        ::_exit(1);
    }
    struct flock lock = whole_file(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        complain("cannot lock", path);
        ::_exit(1);
    }
    Display* display = connect();
    if (!display) {
        std::fprintf(stderr, "display_keeper: the display %s accepts no client\n", XDisplayName(nullptr));
        ::_exit(1);
    }
    // Written in place, not renamed into place: the lock lies on this file.
    // The number is for a person looking; stop goes by the lock.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        complain("cannot write", path);
    // ctest waits until the test's output is closed: the keeper keeps none of it.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2)
            ::close(null);
    }
    XSetIOErrorHandler(server_gone);
    const char byte = 'k';
    if (::write(ready, &byte, 1) != 1)
        ::_exit(1);
    ::close(ready);
    // No event is asked for: the reads only wait for the connection to break.
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

int start(const char* path) {
    if (!stop(path))
        std::fprintf(stderr, "display_keeper: trying to keep the display all the same\n");
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        std::printf("display_keeper: no display, nothing to keep\n");
        return kept;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("display_keeper: pipe");
        return nothing_kept;
    }
    // Written out before the fork, or the child would write it again.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("display_keeper: fork");
        return nothing_kept;
    }
    if (pid == 0) {
        ::close(fds[0]);
        keep(path, fds[1]);
    }
    ::close(fds[1]);
    char byte = 0;
    ssize_t got;
    do
        got = ::read(fds[0], &byte, 1);
    while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    if (got != 1) {
        std::printf("display_keeper: nothing kept on %s\n", name);
        return nothing_kept;
    }
    std::printf("display_keeper: keeping %s (pid %d)\n", name, static_cast<int>(pid));
    return kept;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: display_keeper start|stop PIDFILE\n");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "start")
        return start(argv[2]);
    if (command == "stop")
        return stop(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: display_keeper start|stop PIDFILE\n");
    return 2;
}
