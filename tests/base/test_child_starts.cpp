// Every way the program starts a child, each with a program that cannot be
// executed: why is said by the program itself, and the child takes no lock
// between its fork and its exec. A child is a copy of a threaded process in
// which another thread may hold any lock at that moment, and nobody will
// ever release it there: here the logger's sinks, in any process but this
// one, take a lock that another thread of this process holds throughout, so
// a child that logged would wait for it for good.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/env_guard.h"
#include "base/pel_process.h"
#include "base/pel_process_async.h"
#include "base/pel_process_bounded.h"
#include "base/pel_system.h"
#include "base/temp_dir.h"
#include "kavexdc/kavexd_process.h"
#include "log/logger.h"
#include "log_capture.h"
#include "reaper_fixture.h"
#include "runner/child_run.h"
#include "threats/actions_env.h"
#include "threats/pel_actions.h"
#include "windows/image_pipeline.h"

namespace {

const std::string missing = "kavex-no-such-program";
const std::string not_found = "No such file or directory";

// A lock that another thread holds from construction to destruction, and a
// sink of the logger that takes it in any process but this one.
class lock_held_at_fork_t {
public:
    lock_held_at_fork_t() : parent_(::getpid()) {
        holder_ = std::thread([this] {
            std::unique_lock<std::mutex> hold(held_);
            {
                std::lock_guard<std::mutex> l(state_);
                holding_ = true;
            }
            changed_.notify_all();
            std::unique_lock<std::mutex> l(state_);
            changed_.wait(l, [this] { return released_; });
        });
        std::unique_lock<std::mutex> l(state_);
        changed_.wait(l, [this] { return holding_; });
        sink_ = pel::logger.signal.connect([this](const unsigned long&, const std::string&) {
            if (::getpid() != parent_)
                std::lock_guard<std::mutex> wait_for_good(held_);
        });
    }
    ~lock_held_at_fork_t() {
        sink_.disconnect();
        {
            std::lock_guard<std::mutex> l(state_);
            released_ = true;
        }
        changed_.notify_all();
        holder_.join();
    }

private:
    const pid_t parent_;
    std::mutex held_;
    std::mutex state_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool released_ = false;
    std::thread holder_;
    boost::signals2::connection sink_;
};

// The children of this process that have not ended.
std::vector<pid_t> own_children() {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0)
            continue;
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
        const std::string::size_type close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == ::getpid() && state != 'Z')
            found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// Kills the children of this process once a row has not ended within a
// deadline that only turns a hang into a failure: a child hung on the lock
// would otherwise hold its start, and the test, for good.
class hang_breaker_t {
public:
    hang_breaker_t()
        : thread_([this] {
              std::unique_lock<std::mutex> l(lock_);
              if (!ended_.wait_for(l, std::chrono::seconds(120), [this] { return done_; }))
                  for (const pid_t pid : own_children())
                      ::kill(pid, SIGKILL);
          }) {}
    ~hang_breaker_t() {
        {
            std::lock_guard<std::mutex> l(lock_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// Which of the logged lines says what.
std::string line_with(const kavex_test::log_capture& log, const std::string& part) {
    for (const auto& line : log.lines())
        if (line.second.find(part) != std::string::npos)
            return line.second;
    return "<not said>";
}

// Puts the file actions' services in place for one copy, and back after.
class actions_services_t {
public:
    actions_services_t() : saved_(pel_actions::env()) {
        pel_actions::actions_env_t services;
        services.post = [](const boost::function<void()>& job) { job(); };
        services.journal = [this](pel::notify::notify_type, const std::string& text) {
            std::lock_guard<std::mutex> l(lock_);
            journaled_ += text;
        };
        pel_actions::set_env(services);
    }
    ~actions_services_t() { pel_actions::set_env(saved_); }
    std::string journaled() const {
        std::lock_guard<std::mutex> l(lock_);
        return journaled_;
    }

private:
    const pel_actions::actions_env_t saved_;
    mutable std::mutex lock_;
    std::string journaled_;
};

struct start_row_t {
    const char* name;
    // Starts a child whose program cannot be executed and waits for its end;
    // gives its status and what the program said of it.
    std::function<std::string(const temp_dir_t& dir, const kavex_test::log_capture& log)> run;
    std::string said;
};

using ChildStarts = kavex_test::reaper_fixture;

} // namespace

TEST_F(ChildStarts, AProgramThatCannotBeExecutedIsSaidByTheProgramAndItsChildTakesNoLock) {
    // Longer than one argument may be: the shell itself cannot be executed.
    const std::string too_long = ": " + std::string(200 * 1024, 'x');
    const start_row_t rows[] = {
        {"the shell runner (updater, root commands)",
         [&too_long](const temp_dir_t&, const kavex_test::log_capture& log) {
             pel::pel_process_t run(too_long);
             auto ended = std::make_shared<std::promise<int>>();
             run.exited_reaper.connect([ended](int status) { ended->set_value(status); });
             run.start(false);
             const int status = ended->get_future().get();
             std::string said = line_with(log, "pel_process: execl(");
             const std::string::size_type at = said.find(too_long);
             if (at != std::string::npos)
                 said.replace(at, too_long.size(), "<line>");
             return std::to_string(status) + " " + said;
         },
         "256 pel_process: execl(/bin/sh, sh, -c, <line>) failed - Argument list too long"},
        {"a synchronous run (listings, schedules, actions)",
         [](const temp_dir_t&, const kavex_test::log_capture& log) {
             std::string err;
             const std::string out = pel::get_output(missing, {missing}, err);
             return std::to_string(pel::pel_system(missing, {missing})) + " " + out + err +
                    line_with(log, "cannot execute");
         },
         "32512 cannot execute " + missing + " - " + not_found},
        {"an asynchronous run (sounds)",
         [](const temp_dir_t&, const kavex_test::log_capture& log) {
             auto ended = std::make_shared<std::promise<int>>();
             pel::pel_process_async_t run(missing, {missing});
             run.start([ended](int status, const std::string&, const std::string&) { ended->set_value(status); });
             return std::to_string(ended->get_future().get()) + " " + line_with(log, "cannot execute");
         },
         "32512 cannot execute " + missing + " - " + not_found},
        {"a bounded run (scripts, mount, which)",
         [](const temp_dir_t&, const kavex_test::log_capture&) {
             const pel::bounded_run_t run = pel::run_bounded(missing, {missing}, 60000);
             return std::to_string(run.status) + " " + run.err;
         },
         "32512 cannot start " + missing + ": " + not_found + "\n"},
        {"the runner of children (daemon client, agent dialog)",
         [](const temp_dir_t&, const kavex_test::log_capture&) {
             kavex::runner::child_spec_t spec;
             spec.argv = {missing};
             const kavex::runner::child_result_t run = kavex::runner::child_run_t().run(spec);
             return std::to_string(run.status) + " " + std::strerror(run.exec_error);
         },
         "32512 " + not_found},
        {"the daemon's start",
         [](const temp_dir_t& dir, const kavex_test::log_capture&) {
             kavex::dc::kavexd_process_t start({dir / missing}, dir / "socket", dir / "pid");
             std::string said;
             start.on_started.connect(
                 [&said](int status, const std::string& output) { said = std::to_string(status) + " " + output; });
             start.start();
             return said;
         },
         "32512 cannot start <dir>/" + missing + ": " + not_found + "\n"},
        {"the disk image (dd | gzip)",
         [](const temp_dir_t& dir, const kavex_test::log_capture&) {
             env_guard_t env;
             env.set("PATH", dir.path());
             auto ended = std::make_shared<std::promise<pel::image_pipeline_t::outcome_t>>();
             pel::image_pipeline_t image("/dev/null", dir / "image.gz");
             image.start([ended](const pel::image_pipeline_t::outcome_t& o) { ended->set_value(o); });
             const pel::image_pipeline_t::outcome_t o = ended->get_future().get();
             return std::to_string(o.dd_status) + " " + std::to_string(o.gzip_status) + " " + o.dd_errors +
                    o.gzip_errors;
         },
         "32512 32512 dd: cannot be started - " + not_found + "\ngzip: cannot be started - " + not_found + "\n"},
        {"a compressed copy of a threat",
         [](const temp_dir_t& dir, const kavex_test::log_capture&) {
             const std::string file = dir.write("threat", "X5O");
             const actions_services_t services;
             env_guard_t env;
             env.set("PATH", dir.path());
             std::promise<void> ended;
             pel_actions::archivate_and_copy(
                 pel::file_result_t(file, pel::file_result_t::src_scanner, "", 0, kavex::ipc::action_status_nothing),
                 dir.path(), [&ended](bool) { ended.set_value(); });
             ended.get_future().wait();
             return services.journaled();
         },
         "Copying error: gzip: " + not_found},
    };
    const kavex_test::log_capture log(LOG_WARNING);
    const lock_held_at_fork_t lock;
    for (const start_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        const temp_dir_t dir;
        std::string said;
        {
            const hang_breaker_t breaker;
            said = row.run(dir, log);
        }
        const std::string::size_type at = said.find(dir.path());
        if (at != std::string::npos)
            said.replace(at, dir.path().size(), "<dir>");
        EXPECT_EQ(row.said, said);
    }
}
