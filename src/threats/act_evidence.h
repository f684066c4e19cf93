#pragma once
// What is known of how the step of a file action went, besides the action's
// record (which keeps root's report, see action_record.h) and a look at the
// files: what the person's own step said when it came back in this process,
// or that the step was cut off by the program's end.
#include <string>

#include <boost/optional.hpp>

#include "fileact/act_report.h"

namespace pel_actions {

struct act_evidence_t {
    // The end is judged at a start: the program's end cut the action off.
    bool at_start = false;
    // The person's own step came back in this process: done, or refused.
    boost::optional<fileact::act_outcome_t> own;
    // The person's own action did not begin (a backup that could not be
    // made, a record that could not be rewritten): the whole line to tell.
    std::string not_begun;
    // The person cancelled the question how root is asked for: nothing ran.
    bool cancelled = false;
};

} // namespace pel_actions
