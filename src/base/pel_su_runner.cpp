#include "base/pel_su_runner.h"

#include <deque>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>

#include "base/su_front_ends.h"
#include "base/pel_io.h"
#include "log/pel_log.h"

namespace pel {

struct pel_su_runner_t::impl : boost::enable_shared_from_this<pel_su_runner_t::impl> {
    impl(const pel_su_t::su_chooser_t& c, const boost::shared_ptr<su_front_ends_t>& t) : chooser(c), front_ends(t) {}

    struct request_t {
        pel_su_t::command_t command;
        std::string what;
        done_t done;
    };

    void start_next();
    void finished(const boost::shared_ptr<pel_su_t>& su, const done_t& done, const su_outcome_t& outcome);

    pel_su_t::su_chooser_t chooser;
    boost::shared_ptr<su_front_ends_t> front_ends;
    std::deque<request_t> waiting;
    // The launcher whose turn it is; empty when none runs.
    boost::shared_ptr<pel_su_t> running;
    // Its front end was started (the question was answered).
    bool running_started = false;
    bool stopped = false;
};

void pel_su_runner_t::impl::start_next() {
    if (running || stopped || waiting.empty())
        return;
    const request_t request = waiting.front();
    waiting.pop_front();
    const auto su = boost::make_shared<pel_su_t>(request.command, request.what, chooser, front_ends);
    // Nothing acts on its end once the program is gone (see stop()).
    su->end_with_program();
    running = su;
    running_started = false;
    const boost::shared_ptr<impl> self = shared_from_this();
    const done_t done = request.done;
    // Each slot holds the launcher: it lives until its exit has been reported
    // on the GTK thread, which its shell runner requires.
    su->started.connect([self, su] {
        if (self->running == su)
            self->running_started = true;
    });
    su->exited_gui.connect([self, su, done](int status) { self->finished(su, done, su_outcome_t{false, status}); });
    su->not_started.connect([self, su, done](bool cancelled) {
        self->finished(su, done, su_outcome_t{cancelled, cancelled ? 0 : not_started_status});
    });
    try {
        su->start();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "pel_su: " << e.what());
        finished(su, done, su_outcome_t{false, not_started_status});
    }
}

void pel_su_runner_t::impl::finished(const boost::shared_ptr<pel_su_t>& su, const done_t& done,
                                     const su_outcome_t& outcome) {
    // Said at most once per launcher, and never after the program's end.
    if (running != su)
        return;
    running.reset();
    if (stopped)
        return;
    // The next one waits for this one's end to be acted on first.
    const boost::shared_ptr<impl> self = shared_from_this();
    try {
        done(outcome);
    } catch (...) {
        self->start_next();
        throw;
    }
    self->start_next();
}

// The program's table is taken by each launcher at its first root command.
pel_su_runner_t::pel_su_runner_t(const pel_su_t::su_chooser_t& chooser)
    : pel_su_runner_t(chooser, boost::shared_ptr<su_front_ends_t>()) {}

pel_su_runner_t::pel_su_runner_t(const pel_su_t::su_chooser_t& chooser,
                                 const boost::shared_ptr<su_front_ends_t>& front_ends)
    : impl_(boost::make_shared<impl>(chooser, front_ends)) {}

void pel_su_runner_t::run_cmd_async(const pel_su_t::command_t& command, const done_t& done) {
    run_cmd_async(command, std::string(), done);
}

void pel_su_runner_t::run_cmd_async(const pel_su_t::command_t& command, const std::string& what, const done_t& done) {
    if (impl_->stopped)
        return;
    impl_->waiting.push_back(impl::request_t{command, what, done});
    impl_->start_next();
}

void pel_su_runner_t::stop() {
    impl_->stopped = true;
    impl_->waiting.clear();
    if (!impl_->running)
        return;
    impl_->running->stop();
    // Still waiting for the question's answer, it will never end: nothing
    // more is waited for.
    if (!impl_->running_started)
        impl_->running.reset();
}

std::size_t pel_su_runner_t::pending() const { return impl_->waiting.size() + (impl_->running ? 1 : 0); }

} // namespace pel
