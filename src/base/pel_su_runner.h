#pragma once
// Runs commands as root through pel_su_t, one at a time in the order asked,
// and hands what became of each to a callback on the GTK thread. Nothing
// waits: the caller goes on at once, and finishes its work in the callback.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "base/pel_su.h"

namespace pel {

class pel_su_runner_t {
public:
    // The status reported when nothing could be started because no front end
    // is installed: exit code 127, "command not found", as a raw wait status.
    static constexpr int not_started_status = 127 << 8;

    typedef boost::function<void(const su_outcome_t&)> done_t;

    explicit pel_su_runner_t(const pel_su_t::su_chooser_t& chooser);
    // The same with a table of front ends of the caller's.
    pel_su_runner_t(const pel_su_t::su_chooser_t& chooser, const boost::shared_ptr<su_front_ends_t>& front_ends);

    // Queues `command` (the program, then its arguments) and returns. Its
    // turn comes when the commands asked for before it have ended: the way
    // root is asked for is asked then, so that one password prompt at a time
    // is on the screen. `done` gets, on the GTK thread, the raw wait status
    // once it has ended (not_started_status when no front end is installed
    // or no child could be made), or the person's cancel. GTK thread.
    void run_cmd_async(const pel_su_t::command_t& command, const done_t& done);
    // The same with what the command does in words: its launcher hands it
    // to the chooser and to the front end when its turn comes, so that
    // wherever root is asked for it, it is said.
    void run_cmd_async(const pel_su_t::command_t& command, const std::string& what, const done_t& done);

    // For the program's end: the running front end gets SIGTERM, so that no
    // root command acts after the program is gone, and nothing queued
    // starts; no callback is called any more. GTK thread.
    void stop();

    // Commands queued or running; for tests.
    std::size_t pending() const;

private:
    struct impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
