// Stand-in of the on-access monitor daemon for tests and demo runs.
//
//   kavex-warlin -c CONF [--main-only] [--silent] [--close] [--task-word WORD]
//                [--stats KEY=VALUE,...] [--ignore-int] [--pid-unlocked]
//                [--pid-text TEXT] [--user-process]
//   kavex-warlin --send ADDRESS NAME [KEY=VALUE]...
//   kavex-warlin --send-raw ADDRESS TEXT
//   kavex-warlin --send-message ADDRESS COMPONENT FORMAT [ARG]...
//   kavex-warlin --quarantine DIR PATH THREAT
//
// CONF is a monitor configuration file; its keys MainSocket and Socket
// ("local:" and a path) name the two sockets, PidFile the pid file, which is
// written and kept locked while the stand-in runs (--pid-unlocked writes it
// without the lock, --pid-text writes TEXT into it in place of the pid). Each
// connection carries one command as a text archive (library version 9 or
// later). What arrives is printed on standard output, one line per connection:
//
//   <main|task> <name>[ <key>=<value>]...
//
// with every byte below '!', above '~', and '%' and '=' written as %XX. A
// connection that does not carry a command prints "<main|task> bad <why>",
// one closed at once "<main|task> closed". "ready" is printed once both
// sockets listen, "interrupt ignored" on an ignored SIGINT, "mark" on SIGUSR1
// (signals that were pending with it come first), and on SIGHUP "reload"
// followed by what the configuration file holds now:
//
//   conf PelSocket=<value> InfectedFiles=<value> ... ActionHacktools=<value>
//
// Answers: "status" gets "ok" (the task socket: WORD when given, and "busy"
// once SIGUSR2 came: a user's monitor that stopped answering), "stats" a
// text archive (version 9) of the counters given with --stats ("clear_stats"
// zeroes them), every other command nothing. --silent answers nothing and
// keeps the connection until the peer closes it; --close closes every
// connection at once; --main-only opens only the main socket. SIGINT and SIGTERM remove the sockets and the pid file
// and end the stand-in (SIGINT is ignored with --ignore-int).
//
// --user-process splits the stand-in as the real monitor is split: the main
// process keeps the main socket, and the user's monitor is a child process
// of its own that holds the task socket and the pid file (with its pid).
// SIGINT or SIGTERM to the child stops the user's monitor alone; "create_task"
// on the main socket starts a new one when none runs; the main process ends
// its child when it ends itself.
//
// Client mode, as the monitor talks to the program's command socket: --send
// writes one command (a version-9 archive with the arguments given), --send-raw
// writes TEXT as it is (an empty TEXT sends nothing), --send-message sends
// "message" carrying a version-9 archive of the message (priority 6). Each
// then closes its sending side and waits for the peer to close, printing
// "reply <bytes>" when anything came back and "no reply" otherwise.
//
// --quarantine moves the file PATH into the quarantine folder DIR as the
// monitor does, under the last component of PATH, or that name followed by
// "(1)", "(2)", ... while a file or an information file holds it. Beside it
// goes its information file, written after the file: it names PATH, the
// threat THREAT and this program ("kavex-warlin"). The name given is
// printed; a failure is told on standard error with status 2.
//
// This program deliberately shares no code with the client it stands in for.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct options_t {
    std::string conf;
    bool main_only = false;
    bool silent = false;
    bool close_at_once = false;
    bool ignore_int = false;
    bool pid_unlocked = false;
    bool pid_text_given = false;
    std::string pid_text;
    std::string task_word = "ok";
    std::vector<std::pair<long, unsigned long>> stats;
    bool user_process = false;
};

struct listener_t {
    std::string tag;
    std::string path;
    int fd;
};

int signal_pipe[2];

void on_signal(int sig) {
    const char c = static_cast<char>(sig);
    (void)!::write(signal_pipe[1], &c, 1);
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "kavex-warlin: %s\n", what.c_str());
    std::exit(2);
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::map<std::string, std::string> read_conf(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        die("cannot read " + path);
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';' || t[0] == '[')
            continue;
        const auto eq = t.find('=');
        if (eq != std::string::npos)
            values[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
    }
    return values;
}

std::string socket_path(const std::map<std::string, std::string>& conf, const std::string& key) {
    const auto it = conf.find(key);
    if (it == conf.end() || it->second.compare(0, 6, "local:") != 0)
        die(key + " missing or not a local: address");
    return it->second.substr(6);
}

int listen_at(const std::string& path) {
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path)
        die("cannot make socket " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0)
        die("cannot listen on " + path + ": " + std::strerror(errno));
    return fd;
}

void write_pid_file(const std::string& path, const options_t& opt) {
    // Truncated only once locked, so that a running monitor's pid survives.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0 || ::ftruncate(fd, 0) != 0)
        die("cannot lock pid file " + path);
    const std::string text = opt.pid_text_given ? opt.pid_text : std::to_string(::getpid()) + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        die("cannot write pid file " + path);
    // Otherwise the descriptor stays open: the lock lasts as long as the process.
    if (opt.pid_unlocked)
        ::close(fd);
}

// ---- reading one command ------------------------------------------------

struct need_more {};

class parser_t {
public:
    explicit parser_t(const std::string& text, bool at_end) : s_(text), at_end_(at_end) {}

    unsigned long long number() {
        while (pos_ < s_.size() && std::strchr(" \t\r\n", s_[pos_]))
            ++pos_;
        const size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
            ++pos_;
        if (pos_ == s_.size() && !at_end_)
            throw need_more();
        if (pos_ == start || pos_ - start > 18)
            throw std::runtime_error("bad number");
        return std::stoull(s_.substr(start, pos_ - start));
    }

    std::string text() {
        const unsigned long long n = number();
        if (n > (1u << 20))
            throw std::runtime_error("string too long");
        if (s_.size() - pos_ < n + 1) {
            if (at_end_)
                throw std::runtime_error("truncated string");
            throw need_more();
        }
        const std::string t = s_.substr(pos_ + 1, n);
        pos_ += n + 1;
        return t;
    }

    void zero_pair() {
        if (number() != 0 || number() != 0)
            throw std::runtime_error("tracking flag or class version not 0");
    }

private:
    const std::string& s_;
    bool at_end_;
    size_t pos_ = 0;
};

typedef std::pair<std::string, std::vector<std::pair<std::string, std::string>>> command_t;

command_t parse(const std::string& text, bool at_end) {
    parser_t p(text, at_end);
    if (p.text() != "serialization::archive")
        throw std::runtime_error("bad signature");
    const unsigned long long version = p.number();
    if (version < 9 || version > 18)
        throw std::runtime_error("bad version");
    command_t cmd;
    cmd.first = p.text();
    p.zero_pair();
    const unsigned long long count = p.number();
    p.number(); // item version
    if (count > 0)
        p.zero_pair();
    for (unsigned long long i = 0; i < count; ++i) {
        std::string key = p.text();
        std::string value = p.text();
        cmd.second.emplace_back(key, value);
    }
    return cmd;
}

bool wait_readable(int fd, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

command_t read_command(int fd) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string buf;
    bool at_end = false;
    for (;;) {
        try {
            return parse(buf, at_end);
        } catch (const need_more&) {
        }
        if (at_end)
            throw std::runtime_error("connection closed");
        if (buf.size() > (1u << 20))
            throw std::runtime_error("command too long");
        if (!wait_readable(fd, until))
            throw std::runtime_error("timed out");
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0)
            throw std::runtime_error(std::strerror(errno));
        if (n == 0)
            at_end = true;
        buf.append(chunk, static_cast<size_t>(n));
    }
}

std::string escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c <= ' ' || c > '~' || c == '%' || c == '=') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void send_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

std::string counters_archive(const std::vector<std::pair<long, unsigned long>>& stats) {
    std::string t = "22 serialization::archive 9 0 0 " + std::to_string(stats.size()) + " 0";
    if (!stats.empty())
        t += " 0 0";
    for (const auto& kv : stats)
        t += " " + std::to_string(kv.first) + " " + std::to_string(kv.second);
    return t + "\n";
}

// Serves one connection; gives the name of the command it carried.
std::string serve(options_t& opt, const listener_t& l) {
    const int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return "";
    if (opt.close_at_once) {
        ::close(fd);
        say(l.tag + " closed");
        return "";
    }
    std::string name;
    try {
        const command_t cmd = read_command(fd);
        name = cmd.first;
        std::string line = l.tag + " " + escaped(cmd.first);
        for (const auto& kv : cmd.second)
            line += " " + escaped(kv.first) + "=" + escaped(kv.second);
        say(line);
        if (opt.silent) {
            // Keep the connection until the peer gives up.
            char c;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (wait_readable(fd, until) && ::recv(fd, &c, 1, 0) > 0) {
            }
        } else if (cmd.first == "status") {
            send_all(fd, l.tag == "task" ? opt.task_word : "ok");
        } else if (cmd.first == "stats") {
            send_all(fd, counters_archive(opt.stats));
        } else if (cmd.first == "clear_stats") {
            // The keys stay, as the monitor's own counters do.
            for (auto& kv : opt.stats)
                kv.second = 0;
        }
    } catch (const std::exception& e) {
        say(l.tag + " bad " + escaped(e.what()));
    }
    ::close(fd);
    return name;
}

// ---- what a reload reads -------------------------------------------------

void report_conf(const std::string& path) {
    const std::map<std::string, std::string> conf = read_conf(path);
    std::string line = "conf";
    for (const char* key : {"PelSocket", "InfectedFiles", "SuspiciousFiles", "IncurableFiles", "ActionAdware",
                            "ActionDialers", "ActionJokes", "ActionRiskware", "ActionHacktools"}) {
        const auto it = conf.find(key);
        line += std::string(" ") + key + "=" + escaped(it == conf.end() ? std::string() : it->second);
    }
    say(line);
}

// ---- client mode ----------------------------------------------------------

std::string archive_string(const std::string& s) { return std::to_string(s.size()) + " " + s; }

// A command as the monitor writes it: library version 9, a map of strings.
std::string command_archive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& args) {
    std::string t = archive_string("serialization::archive") + " 9 " + archive_string(name) + " 0 0 " +
                    std::to_string(args.size()) + " 0";
    if (!args.empty())
        t += " 0 0";
    for (const auto& kv : args)
        t += " " + archive_string(kv.first) + " " + archive_string(kv.second);
    return t + "\n";
}

int send_to(const std::string& address, const std::string& bytes) {
    if (address.compare(0, 6, "local:") != 0)
        die(address + " is not a local: address");
    const std::string path = address.substr(6);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path)
        die("cannot make socket for " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        die("cannot connect to " + path + ": " + std::strerror(errno));
    send_all(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char chunk[4096];
    ssize_t n = 0;
    while (wait_readable(fd, until) && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
        reply.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    say(reply.empty() ? "no reply" : "reply " + escaped(reply));
    return 0;
}

// A journal message as the monitor writes it: component, priority, format
// and the list of arguments.
std::string message_archive(const std::string& component, const std::string& format,
                            const std::vector<std::string>& args) {
    std::string t = archive_string("serialization::archive") + " 9 0 0 " + archive_string(component) + " 6 " +
                    archive_string(format) + " 0 0 " + std::to_string(args.size()) + " 0";
    for (const std::string& a : args)
        t += " " + archive_string(a);
    return t;
}

bool something_at(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The report on one line, as information files keep it.
std::string one_line(const std::string& report) {
    std::string out;
    for (const char c : report) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

int quarantine_mode(int argc, char** argv) {
    if (argc != 5)
        die("--quarantine DIR PATH THREAT");
    const std::string dir = argv[2], path = argv[3], threat = argv[4];
    const std::string base = path.substr(path.rfind('/') + 1);
    std::string name = base;
    for (int n = 1; something_at(dir + "/" + name) || something_at(dir + "/" + name + "__file_info"); ++n)
        name = base + "(" + std::to_string(n) + ")";
    const std::string stored = dir + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        die("cannot find " + path);
    if (::rename(path.c_str(), stored.c_str()) != 0)
        die("cannot move " + path + " to " + stored + ": " + std::strerror(errno));
    std::ofstream info(stored + "__file_info");
    info << "time = " << ::time(nullptr) << "\nquarantine_name = " << stored << "\noriginal_name = " << path
         << "\nmode = " << st.st_mode << "\nuid = " << st.st_uid << "\ngid = " << st.st_gid
         << "\nvirus_list = " << threat << "\next_virus_list = " << threat
         << ":virus\nprocess = kavex-warlin\np_uid = 0\np_gid = 0\ntype = \nstate = \nreport = "
         << one_line(path + " infected with " + threat + "\n") << "\n";
    if (!info.flush())
        die("cannot write " + stored + "__file_info");
    say(name);
    return 0;
}

int client_mode(int argc, char** argv) {
    const std::string mode = argv[1];
    if (mode == "--send-raw") {
        if (argc != 4)
            die("--send-raw ADDRESS TEXT");
        return send_to(argv[2], argv[3]);
    }
    if (mode == "--send-message") {
        if (argc < 5)
            die("--send-message ADDRESS COMPONENT FORMAT [ARG]...");
        const std::vector<std::string> args(argv + 5, argv + argc);
        return send_to(argv[2], command_archive("message", {{"archive", message_archive(argv[3], argv[4], args)}}));
    }
    if (argc < 4)
        die("--send ADDRESS NAME [KEY=VALUE]...");
    std::vector<std::pair<std::string, std::string>> args;
    for (int i = 4; i < argc; ++i) {
        const std::string item = argv[i];
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            die("bad argument " + item);
        args.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return send_to(argv[2], command_archive(argv[3], args));
}

options_t parse_options(int argc, char** argv) {
    options_t opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                die(a + " needs a value");
            return argv[++i];
        };
        if (a == "-c")
            opt.conf = value();
        else if (a == "--main-only")
            opt.main_only = true;
        else if (a == "--silent")
            opt.silent = true;
        else if (a == "--close")
            opt.close_at_once = true;
        else if (a == "--ignore-int")
            opt.ignore_int = true;
        else if (a == "--pid-unlocked")
            opt.pid_unlocked = true;
        else if (a == "--pid-text") {
            opt.pid_text = value();
            opt.pid_text_given = true;
        } else if (a == "--user-process")
            opt.user_process = true;
        else if (a == "--task-word")
            opt.task_word = value();
        else if (a == "--stats") {
            const std::string list = value();
            size_t start = 0;
            while (start < list.size()) {
                size_t end = list.find(',', start);
                if (end == std::string::npos)
                    end = list.size();
                const std::string item = list.substr(start, end - start);
                const size_t eq = item.find('=');
                if (eq == std::string::npos)
                    die("bad --stats item " + item);
                opt.stats.emplace_back(std::stol(item.substr(0, eq)), std::stoul(item.substr(eq + 1)));
                start = end + 1;
            }
        } else
            die("unknown option " + a);
    }
    if (opt.conf.empty())
        die("-c CONF is required");
    return opt;
}

void make_signal_pipe() {
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0)
        die("pipe");
}

// Waits for requests and signals until a signal ends the process; gives the
// exit status. `on_command` sees the tag of the socket and the command's name.
int serve_until_signal(options_t& opt, const std::vector<listener_t>& listeners, const std::string& pid_path,
                       const std::function<void(const std::string&, const std::string&)>& on_command) {
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({signal_pipe[0], POLLIN, 0});
        for (const listener_t& l : listeners)
            fds.push_back({l.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            die("poll");
        }
        // A signal caught as poll returned is in the pipe but not in this
        // poll's answer; it came before any request ready now, and the
        // record must say so.
        pollfd caught = {signal_pipe[0], POLLIN, 0};
        if (::poll(&caught, 1, 0) > 0)
            fds[0].revents |= caught.revents;
        if (fds[0].revents & POLLIN) {
            char sig = 0;
            if (::read(signal_pipe[0], &sig, 1) == 1) {
                if (sig == SIGHUP) {
                    say("reload");
                    report_conf(opt.conf);
                } else if (sig == SIGINT && opt.ignore_int) {
                    say("interrupt ignored");
                } else if (sig == SIGUSR1) {
                    say("mark");
                } else if (sig == SIGUSR2) {
                    opt.task_word = "busy";
                } else {
                    for (const listener_t& l : listeners)
                        ::unlink(l.path.c_str());
                    if (!pid_path.empty())
                        ::unlink(pid_path.c_str());
                    return 0;
                }
            }
        }
        for (size_t i = 0; i < listeners.size(); ++i)
            if (fds[i + 1].revents & POLLIN) {
                const std::string name = serve(opt, listeners[i]);
                if (on_command)
                    on_command(listeners[i].tag, name);
            }
    }
}

// The user's monitor as a process of its own (--user-process). The socket
// listens before the fork, so no request is lost while the child starts.
class user_process_t {
public:
    user_process_t(options_t& opt, std::string task_path, std::string pid_path)
        : opt_(opt), task_path_(std::move(task_path)), pid_path_(std::move(pid_path)) {}
    ~user_process_t() { stop(); }

    // Starts one unless one runs. One that was told to stop removes its
    // socket first and ends right after: it is waited for, so that a start
    // asked for once it stopped answering is not taken for a second one.
    void start(int main_fd) {
        if (pid_ > 0 && ::access(task_path_.c_str(), F_OK) != 0) {
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        reap();
        if (pid_ > 0)
            return;
        const int task_fd = listen_at(task_path_);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            die("pipe");
        ::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ < 0)
            die("fork");
        if (pid_ == 0) {
            // Not to outlive the main process, whatever ends it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() == 1)
                ::_exit(0);
            ::close(main_fd);
            ::close(ready[0]);
            ::close(signal_pipe[0]);
            ::close(signal_pipe[1]);
            make_signal_pipe();
            if (!pid_path_.empty())
                write_pid_file(pid_path_, opt_);
            (void)!::write(ready[1], "r", 1);
            ::close(ready[1]);
            const std::vector<listener_t> listeners = {{"task", task_path_, task_fd}};
            std::fflush(stdout);
            ::_exit(serve_until_signal(opt_, listeners, pid_path_, nullptr));
        }
        ::close(task_fd);
        ::close(ready[1]);
        char c;
        while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
    }

    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    void reap() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
    }

    options_t& opt_;
    std::string task_path_, pid_path_;
    pid_t pid_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--send" || first == "--send-raw" || first == "--send-message")
        return client_mode(argc, argv);
    if (first == "--quarantine")
        return quarantine_mode(argc, argv);
    options_t opt = parse_options(argc, argv);
    const std::map<std::string, std::string> conf = read_conf(opt.conf);

    make_signal_pipe();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    // One handler at a time: signals pending together are then handled,
    // and printed, lowest number first; one arriving during a handler would
    // otherwise be printed before the signal being handled.
    sigfillset(&sa.sa_mask);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGUSR1, &sa, nullptr);
    ::sigaction(SIGUSR2, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<listener_t> listeners;
    const std::string main_path = socket_path(conf, "MainSocket");
    listeners.push_back({"main", main_path, listen_at(main_path)});
    const auto pid = conf.find("PidFile");
    const std::string pid_path = pid != conf.end() ? pid->second : std::string();
    if (opt.user_process) {
        user_process_t user(opt, socket_path(conf, "Socket"), pid_path);
        user.start(listeners[0].fd);
        say("ready");
        const int status = serve_until_signal(opt, listeners, "", [&](const std::string& tag, const std::string& name) {
            if (tag == "main" && name == "create_task")
                user.start(listeners[0].fd);
        });
        user.stop();
        return status;
    }
    if (!opt.main_only) {
        const std::string task_path = socket_path(conf, "Socket");
        listeners.push_back({"task", task_path, listen_at(task_path)});
    }
    if (!pid_path.empty())
        write_pid_file(pid_path, opt);
    say("ready");
    return serve_until_signal(opt, listeners, pid_path, nullptr);
}
