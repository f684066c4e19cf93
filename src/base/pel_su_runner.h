#pragma once
// Runs commands as root through pel_su_t and hands their exit status to a
// waiting caller or to a callback on the GTK thread.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "base/pel_su.h"

namespace pel {

class pel_su_runner_t {
public:
    // The status reported when nothing could be started because no front end
    // is installed: exit code 127, "command not found", as a raw wait status.
    static constexpr int not_started_status = 127 << 8;

    explicit pel_su_runner_t(const pel_su_t::su_type_function_t& su_type_function);
    // The same with a table of front ends of the caller's.
    pel_su_runner_t(const pel_su_t::su_type_function_t& su_type_function,
                    const boost::shared_ptr<su_front_ends_t>& front_ends);

    // Runs `command` (the program, then its arguments) as root and returns
    // the raw wait status once it has ended; not_started_status at once when
    // no front end is installed. Throws pel_su_t::cancel when the user
    // cancels. Must not be called on the reaper's thread.
    int run_cmd(const pel_su_t::command_t& command);

    // Starts `command` and returns; `callback(status)` runs on the GTK thread
    // when it has ended, or with not_started_status right after this call
    // when no front end is installed. Throws pel_su_t::cancel when the user
    // cancels; the callback is then never called.
    void run_cmd_async(const pel_su_t::command_t& command, const boost::function<void(int)>& callback);

private:
    struct impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
