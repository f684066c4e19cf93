#pragma once
// Has the program kavex-file-act do an action on a file as root (see
// fileact/act_request.h) and reads its report: what root did is what the
// report says, never the root front end's exit status. GTK thread only.
#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "fileact/act_report.h"
#include "fileact/act_request.h"
#include "threats/held_tmp.h"

namespace pel_actions {

struct root_act_end_t {
    // The person cancelled the question how root is asked for.
    bool cancelled = false;
    // None: the program did not run, or ended before it could say.
    boost::optional<fileact::act_outcome_t> outcome;
};

// The program's installed path.
std::string file_act_program();

// Runs the request as root with `report`, a file of the per-user temporary
// folder made and held by this program (a new one when none is given: a
// caller whose action record must name the report first makes it);
// `ended` gets what became
// of it on the GTK thread, once it has ended, and the report is gone by
// then. What the report says is what root's program wrote into that file
// (or what a process of the person's did): the caller believes a "done"
// only where its own look agrees. Returns at once; throws pel_error_t when
// it cannot start.
void act_as_root(fileact::act_request_t request, const boost::function<void(const root_act_end_t&)>& ended,
                 boost::shared_ptr<const held_tmp_t> report = {});

} // namespace pel_actions
