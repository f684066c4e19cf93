// One rule for every signal the program sends to a process of its own that it
// knows only by a number from outside (kavexdc/held_process.h): the monitor's
// reload and stop, the daemon's stop, and the end of a daemon that no longer
// answers. Each place is tried against its own process and against what a
// pid file may name instead; only its own process gets the signal, and what
// it refused, or could not send, is said.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <boost/system/system_error.hpp>

#include "base/temp_dir.h"
#include "base/values.h"
#include "kavexdc/kavexd_home_processes.h"
#include "kavexdc/kavexd_process.h"
#include "monitor/warlin_api.h"
#include "monitor/warlin_conf.h"
#include "single_threaded.h"
#include "tests/monitor/signal_target.h"

namespace {

using signal_test::signal_target_t;

const uid_t nobody = 65534;

// A system without pid file descriptors, as a kernel older than 5.3 is:
// pidfd_open fails with ENOSYS in this process from now on.
bool refuse_pidfd_open() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs `code` in a child process without pid file descriptors and gives
// what it returned.
std::string without_pidfd(const std::function<std::string()>& code) {
    kavex_test::wait_until_single_threaded();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string said = refuse_pidfd_open() ? code() : "<no seccomp>";
        const ssize_t w = ::write(out[1], said.data(), said.size());
        ::_exit(w == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        said.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return said;
}

std::string monitor_conf_file(const temp_dir_t& dir, const std::string& pid_file) {
    return dir.write("kavex-warlin.conf", "#version: 3\nMainSocket = local:" + dir / "main.sock" + "\nSocket = local:" +
                                              dir / "task.sock" + "\nPidFile = " + pid_file + "\n");
}

pel::warlin_conf_t monitor_conf(const temp_dir_t& dir, const std::string& pid_file) {
    pel::warlin_conf_t conf;
    conf.MainSocket = "local:" + dir / "main.sock";
    conf.Socket = "local:" + dir / "task.sock";
    conf.PidFile = pid_file;
    return conf;
}

// The daemon's command line in these tests: a process that holds the pid
// file and tells which signals it got, started with the home's settings
// file among its arguments.
std::vector<std::string> daemon_command(const temp_dir_t& dir, const std::string& pid_file) {
    return {"/usr/bin/python3", signal_test::recorder_script(), pid_file, "-ini=" + dir / "kavex32.ini"};
}

std::string failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

struct place_t {
    const char* name;
    // The place's own process, which holds the pid file `pid_file`.
    std::function<std::vector<std::string>(const temp_dir_t&, const std::string& pid_file)> own;
    // Signals the process the pid file names (`pid` for a place that is
    // handed a number); what it said, "" when it sent the signal.
    std::function<std::string(const temp_dir_t&, const std::string& pid_file, pid_t pid)> signal;
    // What its own process tells once signalled (signal_target_t), and the
    // signal that marks the end of what it tells.
    std::vector<std::string> signalled;
    int mark;
};

enum named_t { own_process, other_program, stale_pid, other_user, no_pidfd };

struct row_t {
    const char* place;
    named_t named;
    bool signalled;
    // In what was said; "" when nothing is.
    std::string said;
};

} // namespace

TEST(OwnSignals, OnlyTheProcessLookedAtIsSignalledAndARefusalIsSaid) {
    const std::string installed = pel::values::kavex_bin_dir() + "/kavex-warlin";
    const place_t places[] = {
        {"monitor reload",
         [](const temp_dir_t& dir, const std::string& pid_file) {
             return std::vector<std::string>{signal_test::installed_monitor(), "-c", monitor_conf_file(dir, pid_file),
                                             "--ignore-int"};
         },
         [](const temp_dir_t& dir, const std::string& pid_file, pid_t) {
             const pel::warlin_conf_t conf = monitor_conf(dir, pid_file);
             return pel::warlin_api_t(conf).restart().reason;
         },
         {"HUP"},
         SIGUSR1},
        {"monitor stop",
         [](const temp_dir_t& dir, const std::string& pid_file) {
             return std::vector<std::string>{signal_test::installed_monitor(), "-c", monitor_conf_file(dir, pid_file),
                                             "--ignore-int"};
         },
         [](const temp_dir_t& dir, const std::string& pid_file, pid_t) {
             const pel::warlin_conf_t conf = monitor_conf(dir, pid_file);
             return pel::warlin_api_t(conf).stop().reason;
         },
         {"INT"},
         SIGUSR1},
        {"daemon stop",
         daemon_command,
         [](const temp_dir_t& dir, const std::string& pid_file, pid_t) {
             kavex::dc::kavexd_process_t daemon(daemon_command(dir, pid_file), dir / "socket", pid_file);
             return failure_of([&daemon] { daemon.terminate(); });
         },
         {"TERM", "<no mark>"},
         SIGWINCH},
        {"silent daemon's end",
         daemon_command,
         [](const temp_dir_t& dir, const std::string& pid_file, pid_t pid) {
             // Its words go to standard error: taken into a file here.
             const std::string said = dir / "said";
             const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
             const int kept = ::dup(2);
             ::dup2(err, 2);
             const bool killed = kavex::dc::kill_home_daemon(pid, daemon_command(dir, pid_file), 10000);
             ::dup2(kept, 2);
             ::close(kept);
             ::close(err);
             std::ifstream in(said);
             const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             return killed ? text : "not killed " + text;
         },
         {"<no mark>"},
         SIGWINCH},
    };
    const std::string no_process = "No such process";
    const row_t rows[] = {
        {"monitor reload", own_process, true, ""},
        {"monitor reload", other_program, false, "which does not run " + installed},
        {"monitor reload", stale_pid, false, "Warlin Guard is not running"},
        {"monitor reload", other_user, false, " of another user: "},
        {"monitor reload", no_pidfd, false, "cannot send SIGHUP to:<pid> - Function not implemented"},
        {"monitor stop", own_process, true, ""},
        {"monitor stop", other_program, false, "which does not run " + installed},
        {"monitor stop", stale_pid, false, "Warlin Guard is not running"},
        {"monitor stop", other_user, false, " of another user: "},
        {"monitor stop", no_pidfd, false, "cannot send SIGINT to:<pid> - Function not implemented"},
        {"daemon stop", own_process, true, ""},
        {"daemon stop", other_program, false, "cannot kill process:<pid>, which is not this home's daemon: "},
        {"daemon stop", stale_pid, false, "cannot kill process:<pid>: " + no_process},
        {"daemon stop", other_user, false, "cannot kill process:<pid>, which is not this home's daemon: "},
        {"daemon stop", no_pidfd, false, "cannot kill process:<pid>: Function not implemented"},
        // Looked for among this home's daemons: a process that is none is
        // left alone without a word.
        {"silent daemon's end", own_process, true, ""},
        {"silent daemon's end", other_program, false, "not killed "},
        {"silent daemon's end", stale_pid, false, "not killed "},
        {"silent daemon's end", other_user, false, "not killed "},
        {"silent daemon's end", no_pidfd, false,
         "cannot end the daemon <pid> that does not answer: Function not implemented"},
    };
    const char* const named_names[] = {"its own process", "another program", "a stale pid", "another user's process",
                                       "no pid file descriptor"};
    for (const row_t& row : rows) {
        const place_t* place = nullptr;
        for (const place_t& p : places)
            if (std::string(p.name) == row.place)
                place = &p;
        ASSERT_NE(nullptr, place);
        SCOPED_TRACE(std::string(row.place) + ", " + named_names[row.named]);
        if (row.named == other_user && ::geteuid() != 0) {
            std::cout << "skipped without root: " << row.place << "\n";
            continue;
        }
        temp_dir_t dir;
        // Where another user can write its pid file and sockets.
        ::chmod(dir.path().c_str(), 0777);
        const std::string pid_file = dir / "held.pid";
        std::vector<std::string> command = place->own(dir, pid_file);
        if (row.named == other_program)
            command = {"/usr/bin/python3", signal_test::recorder_script(), pid_file};
        if (row.named == stale_pid) {
            // A process that ended, its number free, still named in the file.
            const pid_t ended = ::fork();
            if (ended == 0)
                ::_exit(0);
            ::waitpid(ended, nullptr, 0);
            std::ofstream(pid_file) << ended << "\n";
            const std::string said = place->signal(dir, pid_file, ended);
            std::string expected = row.said;
            const std::string::size_type at = expected.find("<pid>");
            if (at != std::string::npos)
                expected.replace(at, 5, std::to_string(ended));
            EXPECT_NE(std::string::npos, said.find(expected)) << said;
            continue;
        }
        signal_target_t target(command, row.named == other_user ? nobody : static_cast<uid_t>(-1));
        if (!target.ready && row.named == other_user) {
            std::cout << "skipped, the build tree is closed to another user: " << row.place << "\n";
            continue;
        }
        ASSERT_TRUE(target.ready);
        const pid_t pid = target.pid();
        const std::string said = row.named == no_pidfd
                                     ? without_pidfd([&] { return place->signal(dir, pid_file, pid); })
                                     : place->signal(dir, pid_file, pid);
        std::string expected = row.said;
        const std::string::size_type at = expected.find("<pid>");
        if (at != std::string::npos)
            expected.replace(at, 5, std::to_string(pid));
        if (expected.empty())
            EXPECT_EQ("", said);
        else
            EXPECT_NE(std::string::npos, said.find(expected)) << said;
        EXPECT_EQ(row.signalled ? place->signalled : std::vector<std::string>(), target.received(0, place->mark));
    }
}
