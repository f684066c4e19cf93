#include "base/kx_cemetery.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <boost/asio/io_service.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/bind/bind.hpp>

namespace pel {

struct kx_cemetery_t::sigchld_set_t {
    explicit sigchld_set_t(boost::asio::io_service& io) : set(io, SIGCHLD) {}
    boost::asio::signal_set set;
};

namespace {
// Never destroyed: a runner's thread still waiting for its child asks for
// the reaper also once main() has returned and the exit handlers have run
// (the test programs end so), and a destroyed mutex throws when locked.
boost::mutex& current_lock = *new boost::mutex;
boost::shared_ptr<kx_cemetery_t> current_reaper;
} // namespace

kx_cemetery_t::kx_cemetery_t(boost::asio::io_service& io) : sigchld_(new sigchld_set_t(io)) {}

kx_cemetery_t::~kx_cemetery_t() = default;

void kx_cemetery_t::start() { wait_for_sigchld(); }

void kx_cemetery_t::wait_for_sigchld() {
    sigchld_->set.async_wait(
        boost::bind(&kx_cemetery_t::on_sigchld, shared_from_this(), boost::placeholders::_1, boost::placeholders::_2));
}

void kx_cemetery_t::on_sigchld(const boost::system::error_code& error, int) {
    if (error)
        return;
    for (;;) {
        callback_t callback;
        int status = 0;
        {
            // Reaping and filing happen under the lock, so that a fork_child()
            // in progress finishes forgetting before its child can be filed.
            boost::mutex::scoped_lock lock(lock_);
            const pid_t pid = waitpid(-1, &status, WNOHANG);
            if (pid <= 0)
                break;
            std::map<int, callback_t>::iterator it = callbacks_.find(pid);
            if (it == callbacks_.end()) {
                early_statuses_[pid] = status;
                continue;
            }
            callback.swap(it->second);
            callbacks_.erase(it);
        }
        callback(status);
    }
    wait_for_sigchld();
}

void kx_cemetery_t::bury(int pid, const callback_t& callback) {
    int status = 0;
    {
        boost::mutex::scoped_lock lock(lock_);
        std::map<int, int>::iterator it = early_statuses_.find(pid);
        if (it == early_statuses_.end()) {
            callbacks_[pid] = callback;
            return;
        }
        status = it->second;
        early_statuses_.erase(it);
    }
    callback(status);
}

pid_t kx_cemetery_t::fork_child() {
    boost::mutex::scoped_lock lock(lock_);
    const pid_t pid = fork();
    if (pid > 0)
        early_statuses_.erase(pid);
    else if (pid < 0) {
        const int saved = errno;
        lock.unlock();
        errno = saved;
    }
    // In the child the scoped lock releases the child's own copy of the
    // mutex; the child never uses the reaper.
    return pid;
}

boost::shared_ptr<kx_cemetery_t> kx_cemetery_t::current() {
    boost::mutex::scoped_lock lock(current_lock);
    return current_reaper;
}

void kx_cemetery_t::set_current(const boost::shared_ptr<kx_cemetery_t>& reaper) {
    boost::mutex::scoped_lock lock(current_lock);
    current_reaper = reaper;
}

} // namespace pel
