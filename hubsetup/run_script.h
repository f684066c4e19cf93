#pragma once
// One run of the agent configuration script (or the agent program) as the
// dialog makes it: the command line and the exit status go to the debug
// output, and a program that cannot be started, or that could not be watched
// to its end, is logged and shown.
#include <string>
#include <vector>

#include "hubsetup/run_command.h"

namespace hubsetup {

// `command` is how the run is named in messages. False when nothing could be
// started or the run could not be watched to its end (already reported);
// `run.failure` then holds the reason.
bool run_script(const std::vector<std::string>& argv, const std::string& command, command_result_t& run);

} // namespace hubsetup
