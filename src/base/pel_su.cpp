#include "base/pel_su.h"

#include <boost/make_shared.hpp>
#include <libintl.h>

#include "base/dialogs.h"
#include "base/pel_env.h"
#include "base/pel_error.h"
#include "base/pel_process.h"
#include "base/shell_quote.h"
#include "base/su_front_ends.h"
#include "log/pel_log.h"

namespace pel {

struct pel_su_t::impl {
    impl(const command_t& c, const su_type_function_t& f, const boost::shared_ptr<su_front_ends_t>& t)
        : command(c), process(std::string()), su_type_function(f), front_ends(t) {}

    bool start();

    command_t command;
    pel_process_t process;
    su_type_function_t su_type_function;
    boost::shared_ptr<su_front_ends_t> front_ends;
};

bool pel_su_t::impl::start() {
    if (command.empty() || command.front().empty())
        throw pel_error_t("", "pel_su: no program to run");

    const int type = su_type_function() == su ? su : sudo;

    std::vector<std::string> argv;
    if (front_ends->as_root()) {
        argv = command;
    } else {
        if (!front_ends->any_found(type)) {
            PEL_LOG(LOG_DEBUG, "pel_su: can't get root preveligies");
            pel_utils::show_warning(std::string(gettext("Please install one of the following packages: ")) +
                                    su_front_ends_t::packages(type));
            return false;
        }
        const int row = front_ends->choose(type, pel_env::get_de_type());
        PEL_LOG(LOG_DEBUG, "pel_su: format: " << front_ends->format(row));
        argv = front_ends->wrap(row, command);
    }

    // The shell runner takes one line for "/bin/sh -c": every word quoted,
    // so that the shell only splits it back into the same words.
    const std::string line = pel_utils::shell_join(argv);
    PEL_LOG(LOG_DEBUG, "pel_su: cmd:" << line);
    process.set_command(line);
    process.start(true);
    return true;
}

pel_su_t::pel_su_t(const command_t& command, const su_type_function_t& su_type_function)
    : pel_su_t(command, su_type_function, su_front_ends()) {}

pel_su_t::pel_su_t(const command_t& command, const su_type_function_t& su_type_function,
                   const boost::shared_ptr<su_front_ends_t>& front_ends)
    : impl_(boost::make_shared<impl>(command, su_type_function, front_ends)),
      started(impl_->process.started),
      exited_gui(impl_->process.exited_gui),
      exited_reaper(impl_->process.exited_reaper) {}

pel_su_t::pel_su_t(const pel_su_t& other)
    : impl_(other.impl_),
      started(impl_->process.started),
      exited_gui(impl_->process.exited_gui),
      exited_reaper(impl_->process.exited_reaper) {}

bool pel_su_t::start() { return impl_->start(); }

void pel_su_t::set_command(const command_t& command) { impl_->command = command; }

pel_su_t::command_t pel_su_t::get_command() const { return impl_->command; }

} // namespace pel
