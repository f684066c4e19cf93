#pragma once
// Has the program kavex-file-act do an action on a file as root (see
// fileact/act_request.h) and reads its report: what root did is what the
// report says, never the root front end's exit status. GTK thread only.
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "fileact/act_request.h"
#include "threats/held_tmp.h"

namespace pel_actions {

struct root_act_end_t {
    // The person cancelled the question how root is asked for.
    bool cancelled = false;
    // What the report held when the command had ended, read through the
    // descriptor held since it was made ("" when nothing: the program did
    // not run, or ended before it made anything); whoever ends the action
    // keeps it in the action's record before the report goes.
    std::string report_text;
    // The report itself, still there: removed by whoever ends the action.
    boost::shared_ptr<const held_tmp_t> report;
};

// The program's installed path.
std::string file_act_program();

// Runs the request as root with `report`, a file of the per-user temporary
// folder made and held by this program (the action's record names it
// first); `ended` gets what became of it on the GTK thread, once it has
// ended. What the report says is what root's program wrote into that file
// (or what a process of the person's did): the caller believes a "done"
// only where its own look agrees. Returns at once; throws pel_error_t when
// it cannot start, or when root's records could take no new action
// (root_records_room.h).
void act_as_root(fileact::act_request_t request, const boost::function<void(const root_act_end_t&)>& ended,
                 boost::shared_ptr<const held_tmp_t> report);

// The text of a report read through its descriptor, a few kilobytes at
// most (more is no report of root's program).
std::string report_text_of(int fd);

} // namespace pel_actions
