#pragma once
// The file actions' services as the running program provides them.
#include <string>

#include "threats/actions_env.h"

namespace pel {

class pel_main_t;

// GTK thread: the scanner cures the file when the scan gate lets it, and
// the outcome comes back from it (true); otherwise the refusal is journaled
// with the path and its reason (false).
bool cure_when_possible(const std::string& path, bool monitor);

// Over the application object, whose pages, settings and root runner are
// asked for at each use; `app` outlives the file actions.
pel_actions::actions_env_t default_actions_env(pel_main_t& app);

} // namespace pel
