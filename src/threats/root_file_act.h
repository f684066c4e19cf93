#pragma once
// Has the program kavex-file-act do an action on a file as root (see
// fileact/act_request.h) and reads its report: what root did is what the
// report says, never the root front end's exit status. GTK thread only.
#include <boost/function.hpp>
#include <boost/optional.hpp>

#include "fileact/act_report.h"
#include "fileact/act_request.h"

namespace pel_actions {

struct root_act_end_t {
    // The person cancelled the question how root is asked for.
    bool cancelled = false;
    // None: the program did not run, or ended before it could say.
    boost::optional<fileact::act_outcome_t> outcome;
};

// The program's installed path.
std::string file_act_program();

// Runs the request as root with its report name, or a new one of the
// per-user temporary folder when it has none; `ended` gets what became of it on the GTK thread, once
// it has ended, and the report is gone by then. Returns at once; throws
// pel_error_t when it cannot start.
void act_as_root(fileact::act_request_t request, const boost::function<void(const root_act_end_t&)>& ended);

} // namespace pel_actions
