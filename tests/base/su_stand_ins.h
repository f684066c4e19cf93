#pragma once
// A directory of stand-in root front ends (and xterm, su, sudo, kde4-config)
// put alone in PATH for one test, so that the look-ups find exactly the
// programs the test names, and the log of how each stand-in was called.
#include "kavex_test_paths.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "env_guard.h"
#include "file_util.h"
#include "single_threaded.h"
#include "temp_dir.h"

namespace kavex_test {

struct stand_in_call_t {
    std::string name;
    std::vector<std::string> args;
};

class su_stand_ins_t {
public:
    // `installed`: the stand-ins to put in PATH ("gksudo", "xterm", ...).
    // su, sudo and the recorder "record-args" are always there; so is which,
    // by which the program looks front ends up.
    explicit su_stand_ins_t(const std::vector<std::string>& installed) {
        const std::string script = std::string(KAVEX_TEST_SOURCE_DIR) + "/tests/base/su_stand_ins/stand_in";
        for (const auto& name : installed)
            link(script, bin() + "/" + name);
        for (const char* name : {"su", "sudo", "record-args"})
            link(script, bin() + "/" + name);
        link("/usr/bin/which", bin() + "/which");
        const char* system_path = std::getenv("PATH");
        system_path_ = system_path ? system_path : "/usr/bin:/bin";
        env_.set("PATH", bin());
        env_.set("SU_STAND_IN_LOG", log());
        env_.unset("SU_STAND_IN_STATUS");
        env_.unset("SU_STAND_IN_HANG");
        env_.unset("KDE_STAND_IN_EXE_DIR");
    }

    // A KDE program that kde4-config finds although it is not in PATH.
    void install_for_kde_only(const std::string& name) {
        const std::string script = std::string(KAVEX_TEST_SOURCE_DIR) + "/tests/base/su_stand_ins/stand_in";
        link(script, kde_dir() + "/" + name);
        if (!exists_lstat(bin() + "/kde4-config"))
            link(script, bin() + "/kde4-config");
        env_.set("KDE_STAND_IN_EXE_DIR", kde_dir());
    }

    // For a test that runs the program as another user: the stand-ins go
    // in front of the system's PATH (so that the front end's own commands
    // are found), that user may run them and write their log, and no
    // desktop session makes the program look for another front end first.
    void put_before_system_path_for_any_user() {
        env_.set("PATH", bin() + ":" + system_path_);
        ::chmod(bin().c_str(), 0755);
        std::ofstream(log()).flush();
        ::chmod(log().c_str(), 0666);
        for (const char* v : {"GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "DESKTOP_SESSION"})
            env_.unset(v);
    }

    std::string bin() const { return dir_.path(); }
    std::string kde_dir() const {
        const std::string d = dir_ / "kde";
        mkdir(d.c_str(), 0755);
        return d;
    }
    std::string log() const { return dir_ / "calls.log"; }
    std::string recorder() const { return bin() + "/record-args"; }
    // A path in the directory that no stand-in writes: for commands that a
    // subverted argument would run.
    std::string witness(const std::string& name) const { return dir_ / ("witness-" + name); }

    env_guard_t& env() { return env_; }

    // Every call so far, in order; a call whose record a stand-in is still
    // writing is not there yet.
    std::vector<stand_in_call_t> calls() const {
        const std::string text = read_text(log());
        std::vector<std::string> fields;
        std::string::size_type start = 0, end;
        while ((end = text.find('\0', start)) != std::string::npos) {
            fields.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        std::vector<stand_in_call_t> out;
        for (std::size_t i = 0; i + 1 < fields.size();) {
            stand_in_call_t c;
            c.name = fields[i];
            const std::size_t n = std::stoul(fields[i + 1]);
            if (i + 2 + n > fields.size())
                break;
            c.args.assign(fields.begin() + i + 2, fields.begin() + i + 2 + n);
            out.push_back(c);
            i += 2 + n;
        }
        return out;
    }

private:
    static void link(const std::string& target, const std::string& at) {
        if (symlink(target.c_str(), at.c_str()) != 0)
            throw std::runtime_error("cannot link " + at);
    }

    temp_dir_t dir_;
    env_guard_t env_;
    // PATH as it was before the stand-ins took it.
    std::string system_path_;
};

// Runs as root the commands that the stand-ins su and sudo hand it, for a
// test that runs the program as another user and needs a front end that
// really gets root: set SU_STAND_IN_ROOT to dir(). It is a process of its
// own, forked while the test is one thread, that reads each command (its
// arguments, each ended by a NUL byte) from the FIFO "ask", runs it without
// a shell and writes its exit code to the FIFO "told". One command at a
// time, as the program asks root for one at a time.
//
// With `as` another user than root, the same bridge runs the commands as
// that user: a test that runs the program as one user acts through it as a
// second one (run()). `before`, when given, is called in the bridge with
// each command's arguments right before the command runs: what happens
// between the question for root's password and root's command. `after`,
// when given, runs in the bridge after each command has ended and before
// its status is told, with the command's arguments: what it does is done
// before the program can look.
class su_root_bridge_t {
public:
    // Called with the command before it runs, which it may change (a test
    // runs another program in its place), and after.
    typedef std::function<void(std::vector<std::string>&)> hook_t;
    typedef hook_t after_t;

    explicit su_root_bridge_t(uid_t as = 0, hook_t before = {}, hook_t after = {})
        : before_(std::move(before)), after_(std::move(after)) {
        ::chmod(dir_.path().c_str(), 0755);
        for (const std::string& fifo : {ask(), told()})
            if (::mkfifo(fifo.c_str(), 0666) != 0 || ::chmod(fifo.c_str(), 0666) != 0)
                throw std::runtime_error("cannot make " + fifo);
        wait_until_single_threaded();
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("cannot fork the root bridge");
        if (pid_ == 0) {
            if (as != 0 && (::setgid(as) != 0 || ::setuid(as) != 0))
                _exit(2);
            serve();
        }
    }
    ~su_root_bridge_t() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    su_root_bridge_t(const su_root_bridge_t&) = delete;
    su_root_bridge_t& operator=(const su_root_bridge_t&) = delete;

    std::string dir() const { return dir_.path(); }

    // Runs the command through the bridge, from the test itself; its exit
    // code, or -1 when the bridge could not be reached.
    int run(const std::vector<std::string>& args) const {
        std::string text;
        for (const std::string& a : args)
            text += a + '\0';
        const int in = ::open(ask().c_str(), O_WRONLY | O_CLOEXEC);
        if (in < 0)
            return -1;
        const bool sent = ::write(in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(in);
        const int out = ::open(told().c_str(), O_RDONLY | O_CLOEXEC);
        if (!sent || out < 0)
            return -1;
        char buf[16] = {};
        const ssize_t n = ::read(out, buf, sizeof buf - 1);
        ::close(out);
        return n > 0 ? std::atoi(buf) : -1;
    }

private:
    std::string ask() const { return dir_ / "ask"; }
    std::string told() const { return dir_ / "told"; }

    [[noreturn]] void serve() {
        for (;;) {
            const int in = ::open(ask().c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
                _exit(1);
            std::string text;
            char buf[4096];
            for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;)
                text.append(buf, static_cast<std::size_t>(n));
            ::close(in);
            std::vector<std::string> args;
            for (std::string::size_type start = 0, end; (end = text.find('\0', start)) != std::string::npos;
                 start = end + 1)
                args.push_back(text.substr(start, end - start));
            int code = 127;
            if (before_)
                before_(args);
            if (!args.empty()) {
                std::vector<char*> argv;
                for (auto& a : args)
                    argv.push_back(&a[0]);
                argv.push_back(nullptr);
                const pid_t child = ::fork();
                if (child == 0) {
                    ::execv(argv[0], argv.data());
                    _exit(127);
                }
                int status = 0;
                if (child > 0 && ::waitpid(child, &status, 0) == child)
                    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                if (after_)
                    after_(args);
            }
            const int out = ::open(told().c_str(), O_WRONLY | O_CLOEXEC);
            if (out < 0)
                _exit(1);
            const std::string line = std::to_string(code) + "\n";
            if (::write(out, line.data(), line.size()) < 0)
                _exit(1);
            ::close(out);
        }
    }

    hook_t before_;
    temp_dir_t dir_;
    after_t after_;
    pid_t pid_ = -1;
};

} // namespace kavex_test
