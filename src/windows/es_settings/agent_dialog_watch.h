#pragma once
// Tells the person, in the journal, what became of the agent's settings each
// time the agent configuration dialog started as root is over. The root
// front end's status says nothing of the dialog (a terminal running su ends
// with 0 after a refused password), so it is not looked at: once the front
// end has ended and no dialog of root's holds the lock file any more, what
// the dialog left in that file is read (agent_dialog_verdict.h). GTK thread
// only.
#include <string>

#include <boost/shared_ptr.hpp>

namespace pel {

class pel_su_t;

namespace es_settings {

class agent_dialog_watch_t {
public:
    // Watches every start of `gui` from now on, for as long as the object
    // lives; `lock_file` is where the dialog keeps its lock and record.
    agent_dialog_watch_t(pel_su_t& gui, const std::string& lock_file);
    // A dialog still waited for is told of no more.
    ~agent_dialog_watch_t();
    agent_dialog_watch_t(const agent_dialog_watch_t&) = delete;
    agent_dialog_watch_t& operator=(const agent_dialog_watch_t&) = delete;

    struct impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace es_settings
} // namespace pel
