#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <boost/asio/io_service.hpp>
#include <boost/interprocess/sync/file_lock.hpp>

#include "kavexdc/kavexd.h"
#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_home_processes.h"
#include "kavexdc/kavexd_process.h"
#include "standin_daemon.h"

namespace {

using kavex::dc::kavexd_process_t;
using kavex::dc::kavexd_t;

// Another process using the daemon: the locks belong to processes, so two
// users must be two processes. It runs `first` when told to go, reports its
// text, holds on until told to finish, then runs `last` and ends.
class other_process_t {
public:
    other_process_t(
        std::function<std::string()> first, std::function<void()> last = [] {}) {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(to[1]);
            close(from[0]);
            char c;
            if (read(to[0], &c, 1) != 1)
                _exit(2);
            std::string text = first();
            text.push_back('\0');
            if (write(from[1], text.data(), text.size()) < 0)
                _exit(3);
            if (read(to[0], &c, 1) != 1)
                _exit(4);
            last();
            _exit(0);
        }
        close(to[0]);
        close(from[1]);
        to_ = to[1];
        from_ = from[0];
    }
    ~other_process_t() {
        finish();
        close(from_);
    }
    void go() { tell(); }
    std::string result() {
        std::string text;
        char c;
        while (read(from_, &c, 1) == 1 && c != '\0')
            text.push_back(c);
        return text;
    }
    int finish() {
        if (pid_ <= 0)
            return 0;
        tell();
        close(to_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }

private:
    void tell() {
        if (write(to_, "x", 1) != 1)
            throw std::runtime_error("write");
    }
    pid_t pid_ = 0;
    int to_ = -1;
    int from_ = -1;
};

// Ended, or ended and not yet reaped by whoever adopted it.
bool process_ended(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    const std::string::size_type end_of_name = stat.rfind(')');
    return end_of_name != std::string::npos && stat.compare(end_of_name, 3, ") Z") == 0;
}

struct started_t {
    int status = -100;
    std::string output;
    int calls = 0;
};

class DaemonProcess : public testing::Test {
protected:
    temp_dir_t dir;
    std::string socket() const { return dir.path() + "/daemon.sock"; }
    std::string pid_file() const { return dir.path() + "/kavexd.pid"; }
    std::string ini;

    void SetUp() override {
        // The INI the start command hands to the daemon.
        std::unique_ptr<standin_daemon_t> d(new standin_daemon_t(dir.path()));
        ini = d->ini();
    }
    void TearDown() override {
        // Whatever a test left running, gone before its directory goes: the
        // daemon removes its own files as it ends, and removing the directory
        // meanwhile would leave some of them, and the directory, behind.
        pid_t pid = 0;
        std::ifstream(pid_file()) >> pid;
        if (pid > 0 && kill(pid, SIGTERM) == 0) {
            EXPECT_TRUE(eventually([pid] { return process_ended(pid); })) << "the daemon " << pid << " did not end";
        }
    }
    std::vector<std::string> command() const { return {staged_daemon_program(), "-ini=" + ini}; }

    static void record(kavexd_process_t& p, started_t& s) {
        p.on_started.connect([&s](int status, const std::string& output) {
            s.status = status;
            s.output = output;
            ++s.calls;
        });
    }
    // Runs one add_ref in a fresh pair of objects and reports "status|output".
    std::string add_ref_text(kavexd_t::type_t type) {
        kavexd_process_t p(command(), socket(), pid_file());
        started_t s;
        record(p, s);
        static std::unique_ptr<kavexd_t> holder; // keeps the use lock until the process ends
        holder.reset(new kavexd_t(p, type, socket() + ".lock"));
        holder->add_ref();
        return std::to_string(s.status) + "|" + s.output;
    }
    bool daemon_gone() const { return access(pid_file().c_str(), F_OK) != 0; }
};

} // namespace

TEST_F(DaemonProcess, TwoProcessesStartTheDaemonOnce) {
    other_process_t a([this] { return add_ref_text(kavexd_t::never_stops); });
    other_process_t b([this] { return add_ref_text(kavexd_t::never_stops); });
    a.go();
    b.go();
    const std::string ra = a.result();
    const std::string rb = b.result();
    const std::string started = "0|kavexd: started, pid ";
    EXPECT_TRUE((ra.find(started) == 0 && rb == "0|") || (rb.find(started) == 0 && ra == "0|")) << ra << " / " << rb;

    kavexd_process_t p(command(), socket(), pid_file());
    EXPECT_TRUE(p.is_active());
    // A third user, later, finds it running and starts nothing.
    EXPECT_EQ("0|", add_ref_text(kavexd_t::never_stops));
}

TEST_F(DaemonProcess, OutdatedDaemonIsStartedAgain) {
    standin_daemon_t old(dir.path(), {"Version = 599"});
    ASSERT_EQ(0, old.start());
    kavexd_process_t p(command(), socket(), pid_file());
    EXPECT_FALSE(p.is_active());

    // The start command's INI has no version switch: the new daemon says 800.
    std::ofstream(ini) << "[Daemon]\nSocket = " << socket() << "\nPidFile = " << pid_file() << "\n";
    started_t s;
    record(p, s);
    kavexd_t d(p, kavexd_t::never_stops, socket() + ".lock");
    d.add_ref();
    EXPECT_EQ(1, s.calls);
    EXPECT_EQ(0, s.status);
    EXPECT_EQ(0u, s.output.find("kavexd: started")) << s.output;
    EXPECT_TRUE(p.is_active());
    boost::asio::io_service io;
    kavexd_settings_t settings;
    kavexd_connector_t c(io, socket(), settings);
    EXPECT_EQ(800u, c.version());
}

TEST_F(DaemonProcess, OnlyTheLastStoppingUserStopsTheDaemon) {
    kavexd_process_t p(command(), socket(), pid_file());
    started_t s;
    record(p, s);
    kavexd_t mine(p, kavexd_t::stops_when_last, socket() + ".lock");
    mine.add_ref();
    ASSERT_EQ(0, s.status) << s.output;
    ASSERT_TRUE(p.is_active());

    other_process_t other([this] { return add_ref_text(kavexd_t::stops_when_last); },
                          [] { /* ends holding its use lock; the lock goes with the process */ });
    other.go();
    EXPECT_EQ("0|", other.result());

    mine.release(); // the other process still uses it
    EXPECT_TRUE(p.is_active());
    mine.add_ref();
    EXPECT_EQ(0, s.status);
    EXPECT_EQ("", s.output);

    EXPECT_EQ(0, other.finish()); // the other user goes away
    mine.release();               // now the last one: the daemon is told to stop
    EXPECT_TRUE(eventually([this] { return daemon_gone(); }));
    EXPECT_FALSE(p.is_active());
}

TEST_F(DaemonProcess, KindZeroNeverStopsTheDaemon) {
    kavexd_process_t p(command(), socket(), pid_file());
    kavexd_t user(p, kavexd_t::never_stops, socket() + ".lock");
    user.add_ref();
    user.release();
    EXPECT_TRUE(p.is_active());
    EXPECT_FALSE(daemon_gone());
}

TEST_F(DaemonProcess, TerminateRefusesBadPidFiles) {
    kavexd_process_t p(command(), socket(), pid_file());
    struct row_t {
        const char* content; // nullptr: no pid file
        std::string message;
    } rows[] = {
        {nullptr, "cannot open " + pid_file() + ": No such file or directory"},
        {"0\n", "cannot read " + pid_file() + ":"},
        {"-5\n", "cannot read " + pid_file() + ":"},
        {"-1\n", "cannot read " + pid_file() + ":"},
        {"garbage\n", "cannot read " + pid_file() + ":"},
        {"", "cannot read " + pid_file() + ":"},
        {"12abc\n", "cannot read " + pid_file() + ":"},
        {"99999999999\n", "cannot read " + pid_file() + ":"},
        {"  2147483647\n", "cannot kill process:2147483647: No such process"},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.content ? row.content : "(none)");
        unlink(pid_file().c_str());
        if (row.content)
            std::ofstream(pid_file()) << row.content;
        try {
            p.terminate();
            ADD_FAILURE() << "no exception";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(0u, std::string(e.what()).find(row.message)) << e.what();
        }
    }
    unlink(pid_file().c_str());
}

TEST_F(DaemonProcess, StartRunsNoShell) {
    // Blanks and quotes in the paths stay inside their arguments.
    temp_dir_t other;
    const std::string odd = other.path() + "/it's a dir";
    mkdir(odd.c_str(), 0700);
    standin_daemon_t d(odd);
    kavexd_process_t p({staged_daemon_program(), "-ini=" + d.ini(), "-a=local:/tmp/agent; touch /tmp/x"}, d.socket(),
                       d.pid_file());
    started_t s;
    record(p, s);
    p.start();
    EXPECT_EQ(0, s.status) << s.output;
    EXPECT_EQ(0u, s.output.find("kavexd: started")) << s.output;
    EXPECT_TRUE(p.is_active());
    p.terminate();
    EXPECT_TRUE(eventually([&] { return access(d.pid_file().c_str(), F_OK) != 0; }));

    const std::string missing = dir.path() + "/no-such-daemon";
    kavexd_process_t q({missing}, socket(), pid_file());
    record(q, s);
    q.start();
    EXPECT_TRUE(WIFEXITED(s.status));
    EXPECT_EQ(127, WEXITSTATUS(s.status));
    EXPECT_EQ("cannot start " + missing + ": No such file or directory\n", s.output);
}

TEST_F(DaemonProcess, LockFilesArePlainFilesOnly) {
    kavexd_process_t p(command(), socket(), pid_file());
    const std::string target = dir.write("precious", "keep me");
    symlink(target.c_str(), (socket() + ".lock").c_str());
    try {
        kavexd_t d(p, kavexd_t::never_stops, socket() + ".lock");
        ADD_FAILURE() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(0u, std::string(e.what()).find("cannot open " + socket() + ".lock")) << e.what();
    }
    std::ifstream in(target);
    EXPECT_EQ("keep me", std::string(std::istreambuf_iterator<char>(in), {}));
}

namespace {

// A process of another program, started without a shell in a process group
// of its own; the group is killed and the process collected when this goes.
class bystander_t {
public:
    explicit bystander_t(const std::vector<std::string>& argv) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~bystander_t() {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bystander_t(const bystander_t&) = delete;
    bystander_t& operator=(const bystander_t&) = delete;
    pid_t pid() const { return pid_; }
    bool alive() const { return !process_ended(pid_); }

private:
    pid_t pid_;
};

} // namespace

// This home's daemon is stopped, so it does not answer: the start replaces
// it. Whatever its pid file names, the start ends this home's daemon and no
// other process: not the same program running for another home, not a
// program of another kind, not one that only names this home's settings.
TEST_F(DaemonProcess, ReplacingASilentDaemonEndsThisHomesDaemonAndNoOther) {
    temp_dir_t elsewhere;
    standin_daemon_t other_home(elsewhere.path());
    ASSERT_EQ(0, other_home.start()) << other_home.start_output();
    pid_t other_pid = 0;
    std::ifstream(other_home.pid_file()) >> other_pid;
    ASSERT_GT(other_pid, 0);
    bystander_t unrelated({"/bin/sleep", "3600"});
    // Names this home's settings, but runs another program.
    bystander_t namesake({"/bin/sh", "-c", "sleep 3600; :", "sh", "-ini=" + ini});

    enum pid_file_t { other_homes_daemon, unrelated_process, namesake_process, missing, this_homes_daemon };
    const struct {
        const char* name;
        pid_file_t pid_file;
    } rows[] = {
        {"the pid file names another home's daemon", other_homes_daemon},
        {"the pid file names an unrelated process", unrelated_process},
        {"the pid file names a process of another program", namesake_process},
        {"no pid file", missing},
        {"the pid file names this home's daemon", this_homes_daemon},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string output;
        ASSERT_EQ(0, run_program(command(), output)) << output;
        pid_t silent = 0;
        std::ifstream(pid_file()) >> silent;
        ASSERT_GT(silent, 0);
        ASSERT_EQ(0, kill(silent, SIGSTOP));
        unlink(pid_file().c_str());
        const pid_t named = row.pid_file == other_homes_daemon  ? other_pid
                            : row.pid_file == unrelated_process ? unrelated.pid()
                            : row.pid_file == namesake_process  ? namesake.pid()
                            : row.pid_file == this_homes_daemon ? silent
                                                                : 0;
        if (named > 0)
            std::ofstream(pid_file()) << named << "\n";

        kavexd_process_t p(command(), socket(), pid_file());
        started_t s;
        record(p, s);
        kavexd_t d(p, kavexd_t::never_stops, socket() + ".lock");
        d.add_ref();
        EXPECT_EQ(0, s.status) << s.output;
        EXPECT_TRUE(p.is_active());
        EXPECT_TRUE(eventually([&] { return process_ended(silent); })) << "this home's stopped daemon was left";
        // Left stopped, it would never end by itself.
        if (!process_ended(silent))
            kill(silent, SIGKILL);
        EXPECT_TRUE(kavexd_process_t({staged_daemon_program(), "-ini=" + other_home.ini()}, other_home.socket(),
                                     other_home.pid_file())
                        .is_active())
            << "the other home's daemon was ended";
        EXPECT_FALSE(process_ended(other_pid));
        EXPECT_TRUE(unrelated.alive());
        EXPECT_TRUE(namesake.alive());

        // The new daemon goes before the next row starts its own.
        pid_t started = 0;
        std::ifstream(pid_file()) >> started;
        ASSERT_GT(started, 0);
        kill(started, SIGTERM);
        ASSERT_TRUE(eventually([&] { return process_ended(started); }));
    }
}

// A start that has not ended by its bound is given up, whatever it does
// with its output: the start command and what it started in its process
// group are killed, and the output says so after what the command wrote,
// in the words every bounded run uses.
TEST_F(DaemonProcess, AStartThatNeverEndsIsGivenUpAfterItsBound) {
    const std::string hold = dir.path() + "/may-start";
    const std::string group_file = dir.path() + "/group";
    // Long enough for a loaded machine to run the shell's first lines.
    const unsigned shell_bound_ms = 3000;
    const struct {
        const char* name;
        std::vector<std::string> command;
        unsigned bound_ms;
        std::string said; // before the line of the bound
        const char* seconds;
    } rows[] = {
        // The stand-in waits for a file that never comes.
        {"held before it writes anything", command(), 300, "", "1"},
        {"held after a line, with a child of its own",
         {"/bin/sh", "-c", "echo $$ > '" + group_file + "'; echo loading the bases; sleep 3600; :", "sh",
          "-ini=" + ini},
         shell_bound_ms,
         "loading the bases\n",
         "3"},
        // As a daemon that sends its output elsewhere before it hangs.
        {"its output closed after a line, then held with a child of its own",
         {"/bin/sh", "-c",
          "echo $$ > '" + group_file + "'; echo loading the bases; exec >/dev/null 2>&1; sleep 3600 & wait", "sh",
          "-ini=" + ini},
         shell_bound_ms,
         "loading the bases\n",
         "3"},
    };
    std::ofstream(ini, std::ios::app) << "HoldUntil = " << hold << "\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        unlink(group_file.c_str());
        kavexd_process_t p(row.command, socket(), pid_file(), row.bound_ms);
        started_t s;
        record(p, s);
        auto started = std::async(std::launch::async, [&] { p.start(); });
        if (started.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the start was not given up";
            // Let it end, so that the test can.
            std::ofstream(hold).close();
            pid_t group = 0;
            std::ifstream(group_file) >> group;
            if (group > 0)
                kill(-group, SIGKILL);
            started.wait();
            unlink(hold.c_str());
            continue;
        }
        EXPECT_EQ(1, s.calls);
        EXPECT_TRUE(WIFSIGNALED(s.status) && WTERMSIG(s.status) == SIGKILL) << s.status;
        EXPECT_EQ(row.said + row.command[0] + " did not finish within " + row.seconds + " seconds and was stopped\n",
                  s.output);
        // Nothing of it is left: neither the start nor what it started.
        EXPECT_TRUE(eventually([&] { return kavex::dc::home_daemons(row.command).empty(); }));
        pid_t group = 0;
        std::ifstream(group_file) >> group;
        if (group > 0) {
            EXPECT_TRUE(eventually([&] { return kill(-group, 0) != 0 && errno == ESRCH; }))
                << "the start's process group was left";
        }
    }
}

// Another process holds the start lock and does not let go: the start is
// given up after twice its bound.
TEST_F(DaemonProcess, AStartLockThatStaysTakenIsGivenUp) {
    const std::string start_lock = socket() + ".lock.lock";
    other_process_t holder([&] {
        static boost::interprocess::file_lock* lock = nullptr;
        std::ofstream(start_lock).close();
        lock = new boost::interprocess::file_lock(start_lock.c_str());
        lock->lock();
        return std::string("held");
    });
    holder.go();
    ASSERT_EQ("held", holder.result());
    kavexd_process_t p(command(), socket(), pid_file(), 200);
    started_t s;
    record(p, s);
    kavexd_t d(p, kavexd_t::never_stops, socket() + ".lock");
    auto added = std::async(std::launch::async, [&] {
        try {
            d.add_ref();
            return std::string("no exception");
        } catch (const boost::system::system_error& e) {
            return std::string(e.what());
        }
    });
    if (added.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the wait for the start lock was not given up";
        holder.finish();
    }
    EXPECT_EQ("the daemon's start lock " + start_lock + " is held by another process: Device or resource busy",
              added.get());
    EXPECT_EQ(0, s.calls);
}
