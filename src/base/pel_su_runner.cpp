#include "base/pel_su_runner.h"

#include <boost/make_shared.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "base/su_front_ends.h"
#include "base/pel_io.h"

namespace pel {

struct pel_su_runner_t::impl {
    pel_su_t::su_type_function_t su_type_function;
    boost::shared_ptr<su_front_ends_t> front_ends;
};

namespace {

// What run_cmd waits for; shared with the slot, which may outlive the call.
struct exit_wait_t {
    boost::mutex lock;
    boost::condition_variable condition;
    bool done = false;
    int status = 0;
};

} // namespace

pel_su_runner_t::pel_su_runner_t(const pel_su_t::su_type_function_t& su_type_function)
    : pel_su_runner_t(su_type_function, su_front_ends()) {}

pel_su_runner_t::pel_su_runner_t(const pel_su_t::su_type_function_t& su_type_function,
                                 const boost::shared_ptr<su_front_ends_t>& front_ends)
    : impl_(boost::make_shared<impl>(impl{su_type_function, front_ends})) {}

int pel_su_runner_t::run_cmd(const pel_su_t::command_t& command) {
    const auto su = boost::make_shared<pel_su_t>(command, impl_->su_type_function, impl_->front_ends);
    const auto wait = boost::make_shared<exit_wait_t>();
    // The slot keeps the launcher alive until its exit has been reported.
    boost::signals2::scoped_connection slot(su->exited_reaper.connect([su, wait](int status) {
        boost::mutex::scoped_lock l(wait->lock);
        wait->status = status;
        wait->done = true;
        wait->condition.notify_one();
    }));

    // Held from before the start until the wait, so that the exit cannot be
    // stored before the wait has begun.
    boost::mutex::scoped_lock l(wait->lock);
    if (!su->start())
        return not_started_status;
    while (!wait->done)
        wait->condition.wait(l);
    return wait->status;
}

void pel_su_runner_t::run_cmd_async(const pel_su_t::command_t& command, const boost::function<void(int)>& callback) {
    const auto su = boost::make_shared<pel_su_t>(command, impl_->su_type_function, impl_->front_ends);
    su->exited_gui.connect(callback);
    // Keeps the launcher alive until its exit has been reported on the GTK
    // thread; the launcher is then no longer needed.
    boost::signals2::connection keep = su->exited_gui.connect([su](int) {});
    bool started = false;
    try {
        started = su->start();
    } catch (...) {
        keep.disconnect();
        throw;
    }
    if (started)
        return;
    keep.disconnect();
    // Nothing runs, so no exit will come: report the failure the way an exit
    // is reported, on the GTK thread once this call has returned.
    if (pel_io)
        pel_io->post([callback] { callback(not_started_status); }, 0);
    else
        callback(not_started_status);
}

} // namespace pel
