#pragma once
// Root's step of an action came back (root_file_act.h): its report goes
// into the action's record first, then the report file goes, and the action
// ends as any other (action_end.h). GTK thread only.
#include <string>

#include "threats/action_record.h"
#include "threats/root_file_act.h"

namespace pel_actions {

void end_roots_action(const std::string& name, action_record_t action, const root_act_end_t& end);

} // namespace pel_actions
