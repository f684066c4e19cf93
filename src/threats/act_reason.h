#pragma once
// Why an action on a file did not happen, in the person's words: the step
// the action stopped at (see fileact/act_failure.h) and the system's
// error. `changed` (translated) is what to say when the file is no longer the one that
// was judged, which each action says in its own way.
#include <string>

#include "fileact/act_failure.h"

namespace pel_actions {

std::string act_reason(fileact::act_step_t step, int error, const std::string& changed);
inline std::string act_reason(const fileact::act_failure_t& failure, const std::string& changed) {
    return act_reason(failure.step(), failure.error(), changed);
}

// What the remove and the move say when the file at the path is another one
// than the file found, translated.
std::string changed_since_found();

// Why root takes nothing more for the person while its records of what it
// took (fileact/roots_records.h) are at their bound with other users' files
// that may still be put back, and what frees room, translated.
std::string roots_records_full();

} // namespace pel_actions
