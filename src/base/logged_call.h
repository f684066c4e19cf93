#pragma once
// What a GTK handler runs of the program: an exception must not unwind
// through GTK's C frames, so it is logged and the action stays undone.
#include <exception>

#include "log/pel_log.h"

namespace pel {

template <typename Action>
void logged_call(Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
}

} // namespace pel
