#pragma once
// A threat kind and an action as single arguments of the pop-up signals and
// of the monitor's "notify" command.
#include "threats/ipc_types.h"

namespace pel {

struct threat_status_struct {
    explicit threat_status_struct(kavex::ipc::threat_status_t value) : value(value) {}
    kavex::ipc::threat_status_t value;
};

struct action_struct {
    explicit action_struct(kavex::ipc::action_t value) : value(value) {}
    kavex::ipc::action_t value;
};

} // namespace pel
