#pragma once
// Root keeps a bounded number of records of what it took for the person
// (fileact/roots_records.h) and never drops one a restore may still need:
// each file root took that is still in the Quarantine needs its record.
// With as many of them there as root keeps records of, root's program would
// refuse any new action it records: that is said before root is asked.
// GTK thread only.
#include "fileact/act_request.h"

namespace pel_actions {

// For an action root records (a replace, a remove or a move): throws
// pel_error_t ("cannot <action> <path> - <why>") while the Quarantine holds
// as many files root took as root keeps records of.
void refuse_when_roots_records_full(const fileact::act_request_t& request);

} // namespace pel_actions
