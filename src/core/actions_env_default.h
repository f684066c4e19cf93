#pragma once
// The file actions' services as the running program provides them.
#include "threats/actions_env.h"

namespace pel {

class pel_main_t;

// Over the application object, whose pages, settings and root runner are
// asked for at each use; `app` outlives the file actions.
pel_actions::actions_env_t default_actions_env(pel_main_t& app);

} // namespace pel
