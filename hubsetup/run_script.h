#pragma once
// One run of the agent configuration script (or the agent program) as the
// dialog makes it: the command line and the exit status go to the debug
// output, and a program that cannot be started, that could not be watched to
// its end or that passed its bound is logged and shown.
#include <functional>
#include <string>
#include <vector>

#include "hubsetup/run_command.h"

namespace hubsetup {

// The longest a run may take, in milliseconds, before it is stopped and
// fails: the script prints a stored value at once, while an apply may wait
// for the server; the agent program answers at once.
extern const unsigned int script_read_bound_ms;
extern const unsigned int script_apply_bound_ms;
extern const unsigned int agent_bound_ms;

// `done(worked, run)`: `worked` is false when nothing could be started, the
// run could not be watched to its end or passed its bound (already reported;
// `run.failure` then holds the reason). `command` is how the run is named in
// the log, `failed` what did not happen, in words, for the box that tells a
// person; `input`, when given, goes to its standard input.
typedef std::function<void(bool worked, const command_result_t& run)> script_done_t;
void run_script(const std::vector<std::string>& argv, const std::string& command, const std::string& failed,
                const std::string* input, unsigned int bound_ms, script_done_t done);

} // namespace hubsetup
