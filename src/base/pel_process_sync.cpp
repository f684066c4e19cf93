/*
 * Runs a program and blocks the calling thread until its wait status arrives. start() hands path,
 * args and the out and err strings to the inherited do_fork_exec, which reports the child's pid
 * through set_pid. It then registers store_status for that pid and sleeps on the condition
 * variable. store_status writes status under the lock and wakes the sleeper, and the accessors
 * read the fields afterwards.
 */
#include "base/pel_process_sync.h"

#include <boost/bind/bind.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "base/child_exit.h"
#include "base/fork_exec_details.h"

namespace pel {

struct pel_process_sync_t::impl : fork_exec_details_t, boost::enable_shared_from_this<pel_process_sync_t::impl> {
    impl(const std::string& p, const std::vector<std::string>& a) : path(p), args(a) {}

    void set_pid(int p) override { pid = p; }

    void start() {
        do_fork_exec(path, args, out, err);
        // The registration holds the state, so the status always has a place
        // to go.
        await_child_exit(pid, boost::bind(&impl::store_status, shared_from_this(), boost::placeholders::_1));
        boost::mutex::scoped_lock l(lock);
        // status stays -1 until store_status sets it; checking it again under the same lock
        // catches a status stored before the wait began, and also any spurious wakeup.
        while (status < 0)
            condition.wait(l);
    }

    void store_status(int s) {
        {
            boost::mutex::scoped_lock l(lock);
            status = s;
        }
        condition.notify_one();
    }

    std::string path;
    std::string out;
    std::string err;
    int status = -1;
    int pid = 0;
    boost::condition_variable condition;
    mutable boost::mutex lock;
    std::vector<std::string> args;
};

pel_process_sync_t::pel_process_sync_t(const std::string& path, const std::vector<std::string>& args)
    : impl_(boost::make_shared<impl>(path, args)) {}

void pel_process_sync_t::start() { impl_->start(); }

int pel_process_sync_t::get_status() const {
    boost::mutex::scoped_lock l(impl_->lock);
    return impl_->status;
}

std::string pel_process_sync_t::get_stdout() const { return impl_->out; }

std::string pel_process_sync_t::get_stderr() const { return impl_->err; }

} // namespace pel
