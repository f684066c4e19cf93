// Stand-in scanning daemon: "kavexd -ini=<file> [-a=<address>]".
// Puts itself in the background once its socket listens, writes its pid file
// and stops on SIGTERM. Its standard output carries only start-up messages.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>

#include "options.h"
#include "session.h"

namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

sockaddr_un address_of(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

int listen_on(const std::string& path) {
    const sockaddr_un addr = address_of(path);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            throw std::runtime_error("not a socket: " + path);
        // A start replaces a daemon that still listens here (an outdated one,
        // for example): it sees its socket file replaced and ends.
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(errno_text("socket"));
    const mode_t old = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 64) != 0)
        throw std::runtime_error(errno_text("cannot listen on " + path));
    return fd;
}

void write_pid_file(const std::string& path) {
    const std::string text = std::to_string(::getpid()) + "\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error(errno_text("cannot write pid file " + path));
    ::close(fd);
}

void detach_standard_streams() {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (null > 2)
        ::close(null);
}

// Inherited descriptors (a caller's pipes) must not stay open in a process
// that lives on, or the caller would wait for their end forever.
void close_inherited(int keep) {
    const int max = static_cast<int>(::sysconf(_SC_OPEN_MAX));
    for (int fd = 3; fd < max && fd < 65536; ++fd)
        if (fd != keep)
            ::close(fd);
}

bool pid_file_is_mine(const std::string& path) {
    char text[32] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 && std::atol(text) == ::getpid();
}

ino_t inode_of(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

[[noreturn]] void run_daemon(const sim::options_t& o, int ready) {
    ::setsid();
    close_inherited(ready);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    int listener = -1;
    try {
        listener = listen_on(o.socket_path);
        write_pid_file(o.pid_file);
    } catch (const std::exception& e) {
        const std::string msg = std::string("kavexd: ") + e.what() + "\n";
        if (::write(ready, msg.data(), msg.size()) < 0) {
        }
        _exit(1);
    }
    detach_standard_streams();
    if (::chdir("/") != 0) {
    }
    const ino_t socket_inode = inode_of(o.socket_path);
    if (::write(ready, "OK", 2) < 0) {
    }
    ::close(ready);

    std::thread([listener, &o] {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
                    continue;
                _exit(1);
            }
            std::thread(sim::serve_connection, fd, std::cref(o)).detach();
        }
    }).detach();

    // Stop on a signal; also stop once the socket file is gone or replaced,
    // or the test that owns this stand-in has ended, so that nothing lingers.
    const timespec second = {1, 0};
    const timespec tick = {0, 50 * 1000 * 1000};
    for (;;) {
        // A crash: nothing is tidied up, the socket file stays. The trigger
        // goes with it, so that the next daemon lives.
        if (!o.die_when.empty() && ::unlink(o.die_when.c_str()) == 0)
            _exit(1);
        const int sig = ::sigtimedwait(&stop, nullptr, o.die_when.empty() ? &second : &tick);
        if (sig > 0 || inode_of(o.socket_path) != socket_inode)
            break;
        if (o.owner_pid && ::kill(static_cast<pid_t>(o.owner_pid), 0) != 0 && errno == ESRCH)
            break;
    }
    if (inode_of(o.socket_path) == socket_inode)
        ::unlink(o.socket_path.c_str());
    if (pid_file_is_mine(o.pid_file))
        ::unlink(o.pid_file.c_str());
    _exit(0);
}

} // namespace

int main(int argc, char** argv) {
    static sim::options_t options;
    try {
        options = sim::parse_options(argc, argv);
    } catch (const std::exception& e) {
        std::printf("kavexd: %s\n", e.what());
        return 2;
    }

    if (!options.starts_file.empty()) {
        std::string line;
        for (int i = 1; i < argc; ++i)
            line += std::string(i > 1 ? " " : "") + argv[i];
        line += "\n";
        const int fd = ::open(options.starts_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            std::printf("kavexd: %s\n", errno_text("cannot record the start in " + options.starts_file).c_str());
            return 1;
        }
        ::close(fd);
    }
    if (options.close_output)
        detach_standard_streams();
    // Held back: the caller waits for the start as for a slow one, until
    // the test lets the daemon come up (or has ended).
    while (!options.hold_until.empty() && ::access(options.hold_until.c_str(), F_OK) != 0) {
        if (options.owner_pid && ::kill(static_cast<pid_t>(options.owner_pid), 0) != 0 && errno == ESRCH) {
            std::printf("kavexd: held back until the end of its test\n");
            return 1;
        }
        const timespec pause = {0, 50 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    if (options.broken_start) {
        std::printf("kavexd: cannot load the engine\nline2\n");
        return 1;
    }

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        std::printf("kavexd: %s\n", errno_text("pipe").c_str());
        return 1;
    }
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
        std::printf("kavexd: %s\n", errno_text("fork").c_str());
        return 1;
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        run_daemon(options, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    std::string status;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        status.append(buf, static_cast<size_t>(n));
    }
    if (status != "OK") {
        std::printf("%s", status.empty() ? "kavexd: daemon ended during start-up\n" : status.c_str());
        return 1;
    }
    std::printf("kavexd: started, pid %d, socket %s\n", static_cast<int>(child), options.socket_path.c_str());
    return 0;
}
