#include "base/kx_cemetery.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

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

// Collects `pid` when it has ended, without blocking; false while it runs.
// Only by its id: a wait for any child would take the children that other
// code waits for itself, which would then find them gone (ECHILD) or read a
// status that was never theirs.
bool collect(int pid, int& status) {
    pid_t r;
    do {
        r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    if (r < 0)
        status = kx_cemetery_t::lost_status;
    return true;
}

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
    // One SIGCHLD may stand for several children: every registered one that
    // has ended is collected. The callbacks run once the lock is released.
    std::vector<std::pair<callback_t, int>> ended;
    {
        boost::mutex::scoped_lock lock(lock_);
        for (std::map<int, callback_t>::iterator it = callbacks_.begin(); it != callbacks_.end();) {
            int status = 0;
            if (!collect(it->first, status)) {
                ++it;
                continue;
            }
            ended.emplace_back(callback_t(), status);
            ended.back().first.swap(it->second);
            it = callbacks_.erase(it);
        }
    }
    for (const auto& e : ended)
        e.first(e.second);
    wait_for_sigchld();
}

void kx_cemetery_t::bury(int pid, const callback_t& callback) {
    int status = 0;
    {
        // Looked at and registered under the lock: a SIGCHLD handled after
        // the look finds the registration.
        boost::mutex::scoped_lock lock(lock_);
        if (!collect(pid, status)) {
            callbacks_[pid] = callback;
            return;
        }
        // Any callback registered before for this id is dropped with it.
        callbacks_.erase(pid);
    }
    callback(status);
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
