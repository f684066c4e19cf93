#include "base/pel_su.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <libintl.h>
#include <signal.h>

#include "base/dialogs.h"
#include "base/pel_env.h"
#include "base/pel_error.h"
#include "base/pel_process.h"
#include "base/shell_quote.h"
#include "base/su_front_ends.h"
#include "log/pel_log.h"

namespace pel {

struct pel_su_t::impl : boost::enable_shared_from_this<pel_su_t::impl> {
    impl(const command_t& c, const std::string& w, const su_chooser_t& f, const boost::shared_ptr<su_front_ends_t>& t)
        : command(c), what(w), process(std::string()), chooser(f), front_ends(t) {}

    void start();
    void answered(unsigned asked_in, const command_t& to_run, const std::string& said,
                  const boost::optional<su_type>& answer);

    command_t command;
    // What the command does in words; empty when the caller has no text.
    std::string what;
    // Counts the stops: an answer to a question asked before the last stop
    // starts nothing.
    unsigned stops = 0;
    pel_process_t process;
    su_chooser_t chooser;
    boost::shared_ptr<su_front_ends_t> front_ends;
    boost::signals2::signal<void(bool)> not_started;
};

void pel_su_t::impl::start() {
    if (command.empty() || command.front().empty())
        throw pel_error_t("", "pel_su: no program to run");
    // The command and its text as they are now: the caller may set another
    // one for its next start while this one waits for its answer.
    const command_t to_run = command;
    const std::string said = what;
    const boost::shared_ptr<impl> self = shared_from_this();
    const unsigned asked_in = stops;
    chooser(said, [self, asked_in, to_run, said](const boost::optional<su_type>& answer) {
        self->answered(asked_in, to_run, said, answer);
    });
}

void pel_su_t::impl::answered(unsigned asked_in, const command_t& to_run, const std::string& said,
                              const boost::optional<su_type>& answer) {
    if (asked_in != stops)
        return;
    if (!answer) {
        PEL_LOG(LOG_DEBUG, "pel_su: " << cancel().what());
        not_started(true);
        return;
    }
    const int type = *answer == su ? su : sudo;

    // Made at the first root command, not before: nothing needs it earlier.
    if (!front_ends)
        front_ends = su_front_ends();
    std::vector<std::string> argv;
    if (front_ends->as_root()) {
        // Nobody is asked: there is nobody to tell.
        argv = to_run;
    } else {
        if (!front_ends->any_found(type)) {
            PEL_LOG(LOG_DEBUG, "pel_su: can't get root preveligies");
            pel_utils::show_warning(std::string(gettext("Please install one of the following packages: ")) +
                                    su_front_ends_t::packages(type));
            not_started(false);
            return;
        }
        const int row = front_ends->choose(type, pel_env::get_de_type());
        PEL_LOG(LOG_DEBUG, "pel_su: format: " << front_ends->format(row));
        argv = front_ends->wrap(row, to_run, said);
    }

    // The shell runner takes one line for "/bin/sh -c": every word quoted,
    // so that the shell only splits it back into the same words.
    const std::string line = pel_utils::shell_join(argv);
    PEL_LOG(LOG_DEBUG, "pel_su: cmd:" << line);
    try {
        // The shell gives its place to the front end, which so keeps the
        // signal of the program's end (end_with_program).
        process.set_command("exec " + line);
        process.start(true);
    } catch (const std::exception& e) {
        // The answer may come from a dialog's handler: nothing may leave it.
        PEL_LOG(LOG_WARNING, "pel_su: " << e.what());
        not_started(false);
    }
}

pel_su_t::pel_su_t(const command_t& command, const su_chooser_t& chooser)
    : pel_su_t(command, chooser, boost::shared_ptr<su_front_ends_t>()) {}

pel_su_t::pel_su_t(const command_t& command, const su_chooser_t& chooser,
                   const boost::shared_ptr<su_front_ends_t>& front_ends)
    : pel_su_t(command, std::string(), chooser, front_ends) {}

pel_su_t::pel_su_t(const command_t& command, const std::string& what, const su_chooser_t& chooser,
                   const boost::shared_ptr<su_front_ends_t>& front_ends)
    : impl_(boost::make_shared<impl>(command, what, chooser, front_ends)),
      started(impl_->process.started),
      exited_gui(impl_->process.exited_gui),
      exited_reaper(impl_->process.exited_reaper),
      not_started(impl_->not_started) {}

pel_su_t::pel_su_t(const pel_su_t& other)
    : impl_(other.impl_),
      started(impl_->process.started),
      exited_gui(impl_->process.exited_gui),
      exited_reaper(impl_->process.exited_reaper),
      not_started(impl_->not_started) {}

void pel_su_t::start() { impl_->start(); }

void pel_su_t::stop() {
    ++impl_->stops;
    impl_->process.stop();
}

void pel_su_t::end_with_program() { impl_->process.set_parent_death_signal(SIGTERM); }

void pel_su_t::set_command(const command_t& command, const std::string& what) {
    impl_->command = command;
    impl_->what = what;
}

pel_su_t::command_t pel_su_t::get_command() const { return impl_->command; }

std::string pel_su_t::get_what() const { return impl_->what; }

} // namespace pel
