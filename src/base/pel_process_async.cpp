/*
 * Runs a program on a detached thread per start(): do_fork_exec fills the output and error texts,
 * and the child's id, stored by set_pid under pid_lock, is handed to the reaper. The reaper's exit
 * callback clears that id and passes status and texts to the caller's callback, while stop() kills
 * the process group of the id held at that moment.
 */
#include "base/pel_process_async.h"

#include <signal.h>

#include <exception>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "base/child_exit.h"
#include "base/fork_exec_details.h"
#include "log/pel_log.h"

namespace pel {

struct pel_process_async_t::impl : fork_exec_details_t, boost::enable_shared_from_this<pel_process_async_t::impl> {
    impl(const std::string& p, const std::vector<std::string>& a) : path(p), args(a) {}

    void set_pid(int p) override {
        boost::mutex::scoped_lock l(pid_lock);
        pid = p;
    }

    int get_pid() {
        boost::mutex::scoped_lock l(pid_lock);
        return pid;
    }

    void do_work(const callback_t& callback) {
        std::string out;
        std::string err;
        try {
            do_fork_exec(path, args, out, err);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "Error while executing " << path << " : " << e.what());
            // A start that throws ends here with status 1 and the exception text; no exit wait is
            // registered.
            callback(1, "", e.what());
            return;
        }
        boost::shared_ptr<impl> self = shared_from_this();
        // The captured self keeps impl, with its id and lock, alive until the reaper reports the
        // end.
        await_child_exit(get_pid(), [self, callback, out, err](int status) {
            // Forgotten before anyone hears of the end, so a later stop()
            // cannot hit a process group that reuses the id.
            self->set_pid(0);
            callback(status, out, err);
        });
    }

    void stop() {
        boost::mutex::scoped_lock l(pid_lock);
        // An id below 1 means no child; kill with -0 would signal this program's own process
        // group.
        if (pid < 1)
            return;
        PEL_LOG(LOG_WARNING, "Sending SIGKILL to " << -pid);
        kill(-pid, SIGKILL);
    }

    std::string path;
    std::vector<std::string> args;
    int pid = 0;
    boost::mutex pid_lock;
};

pel_process_async_t::pel_process_async_t(const std::string& path, const std::vector<std::string>& args)
    : impl_(boost::make_shared<impl>(path, args)) {}

void pel_process_async_t::start(const callback_t& callback) {
    boost::shared_ptr<impl> i = impl_;
    boost::thread([i, callback] { i->do_work(callback); }).detach();
}

void pel_process_async_t::stop() { impl_->stop(); }

} // namespace pel
