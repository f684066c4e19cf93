/*
 * Starts the shared state with errors-only logging, no login fields, exit status 0 and the reading
 * phase.
 */
#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

level_t level = level_error;
bool login = false;
bool need_drop_pwd = false;
int exit_status = 0;
phase_t phase = phase_reading;
widgets_t widgets;

} // namespace hubsetup
