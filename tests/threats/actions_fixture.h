#pragma once
// The file actions run in a child without root's privileges (uid 65534),
// with a home of its own, and with a root runner that hands each argument
// vector over a socket to the test process, which runs it as root without a
// shell and sends back its status. What the actions journaled and handed on
// comes back to the test as events.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "single_threaded.h"
#include "threats/actions_env.h"
#include "threats/file_identity.h"
#include "threats/pel_actions.h"

namespace kavex_test {

constexpr uid_t other_uid = 65534;

// The file as it is now, as a cure takes it when it sends the file; an empty
// identity when there is no regular file at the path.
inline pel::file_identity_t sent_as_now(const std::string& path) {
    const auto id = pel::file_identity_t::of(path);
    return id ? *id : pel::file_identity_t();
}

inline bool write_full(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

inline bool read_full(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

class actions_fixture_t {
public:
    struct outcome_t {
        bool finished = false;
        // "journal <type> <text>", "results <status> <path>", "scan <status> <path>",
        // "cure <monitor> <path>", and with held root commands "root asked <program>".
        std::vector<std::string> events;
        std::vector<std::vector<std::string>> root_calls;
    };

    actions_fixture_t() {
        chmod(dir_.path().c_str(), 0755);
        for (const std::string& d : {home(), home() + "/.kavex", home() + "/.kavex/tmp", home() + "/.kavex/quarantine"})
            make_dir(d, other_uid, 0700);
        make_dir(writable(), other_uid, 0755);
        make_dir(root_owned(), 0, 0755);
        make_dir(target(), other_uid, 0755);
    }

    std::string home() const { return dir_ / "home"; }
    std::string writable() const { return dir_ / "w"; }
    std::string root_owned() const { return dir_ / "r"; }
    std::string target() const { return dir_ / "t"; }
    std::string store() const { return home() + "/.kavex/quarantine"; }

    static void make_dir(const std::string& d, uid_t owner, mode_t mode) {
        mkdir(d.c_str(), mode);
        chmod(d.c_str(), mode);
        if (chown(d.c_str(), owner, owner) != 0)
            throw std::runtime_error("cannot chown " + d);
    }
    static void make_file(const std::string& path, const std::string& content, uid_t owner, mode_t mode) {
        write_text(path, content);
        chmod(path.c_str(), mode);
        if (chown(path.c_str(), owner, owner) != 0)
            throw std::runtime_error("cannot chown " + path);
    }

    // Root commands asked for while `hold_root` is set wait, as they wait
    // for the person's password in the program, until the body answers them
    // with answer_held_root(): each then runs (or is cancelled) and its
    // outcome is handed back.
    static std::vector<std::function<void()>>& held_root() {
        static std::vector<std::function<void()>> held;
        return held;
    }
    static void answer_held_root() {
        std::vector<std::function<void()>> answers;
        answers.swap(held_root());
        for (const auto& a : answers)
            a();
    }

    // A copy, waited for: its end (and what it journals) comes from a thread
    // of its own, before this returns.
    static void copy_and_wait(const pel::file_result_t& result, const std::string& folder) {
        std::promise<void> ended;
        std::future<void> end = ended.get_future();
        pel_actions::archivate_and_copy(result, folder, [&ended](bool) { ended.set_value(); });
        end.wait();
    }

    // Runs `body` as the other user with the test services; `keep` is the
    // backup switch, `cancel_root` makes the root question be cancelled.
    outcome_t run(const std::function<void()>& body, bool keep = false, bool cancel_root = false,
                  bool hold_root = false) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            throw std::runtime_error("socketpair");
        int events_pipe[2];
        if (pipe2(events_pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        outcome_t out;
        std::mutex calls_lock;
        // Forked before the bridge's thread exists: a child forked while
        // another thread holds a lock of the allocator would hang on it. For
        // the same reason a test using this fixture starts no thread of its
        // own, and the wait threads of the program's child runners that ran
        // before are let end first.
        wait_until_single_threaded();
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(sv[0]);
            ::close(events_pipe[0]);
            if (setgid(other_uid) != 0 || setuid(other_uid) != 0)
                _exit(2);
            setenv("HOME", home().c_str(), 1);
            std::vector<std::string> events;
            pel_actions::actions_env_t e;
            e.add_to_results = [&](const pel::file_result_t& r) {
                events.push_back("results " + std::to_string(r.action_status) + " " + r.path);
            };
            e.add_to_scan_page = [&](const pel::file_result_t& r) {
                events.push_back("scan " + std::to_string(r.action_status) + " " + r.path);
            };
            e.journal = [&](pel::notify::notify_type t, const std::string& text) {
                events.push_back("journal " + std::to_string(t) + " " + text);
            };
            const int fd = sv[1];
            e.run_as_root = [fd, cancel_root, hold_root,
                             &events](const pel::pel_su_t::command_t& c, const std::string& /*what*/,
                                      const boost::function<void(const pel::su_outcome_t&)>& done) {
                if (hold_root)
                    events.push_back("root asked " + c[0] + (c.size() > 1 ? " " + c[1] : ""));
                const auto answer = [fd, cancel_root, c, done] {
                    if (cancel_root)
                        done(pel::su_outcome_t{true, 0});
                    else
                        done(pel::su_outcome_t{false, ask_root(fd, c)});
                };
                if (hold_root)
                    held_root().push_back(answer);
                else
                    answer();
            };
            e.keep_backup = [keep] { return keep; };
            e.cure = [&](const std::string& path, bool monitor) {
                events.push_back("cure " + std::to_string(monitor) + " " + path);
                return true;
            };
            // No main loop here: a job handed over runs at once, on the
            // thread that hands it over (see copy_and_wait).
            e.post = [](const boost::function<void()>& job) { job(); };
            pel_actions::set_env(e);
            body();
            std::string text;
            for (const auto& ev : events)
                text += ev + '\0';
            write_full(events_pipe[1], text.data(), text.size());
            _exit(0);
        }
        ::close(sv[1]);
        ::close(events_pipe[1]);
        std::thread bridge([&] { serve_root(sv[0], out.root_calls, calls_lock); });
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(events_pipe[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<std::size_t>(n));
        ::close(events_pipe[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        shutdown(sv[0], SHUT_RDWR);
        bridge.join();
        ::close(sv[0]);
        out.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::string::size_type start = 0, end;
        while ((end = text.find('\0', start)) != std::string::npos) {
            out.events.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

private:
    static int ask_root(int fd, const pel::pel_su_t::command_t& c) {
        const uint32_t count = static_cast<uint32_t>(c.size());
        write_full(fd, &count, sizeof count);
        for (const auto& a : c) {
            const uint32_t len = static_cast<uint32_t>(a.size());
            write_full(fd, &len, sizeof len);
            write_full(fd, a.data(), a.size());
        }
        int32_t status = -1;
        if (!read_full(fd, &status, sizeof status))
            return -1;
        return status;
    }

    // The root side: runs each argument vector as it came, no shell between.
    static void serve_root(int fd, std::vector<std::vector<std::string>>& calls, std::mutex& lock) {
        for (;;) {
            uint32_t count = 0;
            if (!read_full(fd, &count, sizeof count) || count == 0 || count > 64)
                return;
            std::vector<std::string> args;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t len = 0;
                if (!read_full(fd, &len, sizeof len) || len > 65536)
                    return;
                std::string a(len, '\0');
                if (len && !read_full(fd, &a[0], len))
                    return;
                args.push_back(a);
            }
            {
                std::lock_guard<std::mutex> l(lock);
                calls.push_back(args);
            }
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                execv(argv[0], argv.data());
                _exit(127);
            }
            int status = -1;
            if (pid > 0)
                waitpid(pid, &status, 0);
            const int32_t s = status;
            if (!write_full(fd, &s, sizeof s))
                return;
        }
    }

    temp_dir_t dir_;
};

} // namespace kavex_test
