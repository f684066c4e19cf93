#pragma once
// Root keeps a bounded number of records of what it took for the person
// (fileact/roots_records.h), and never drops one a restore is known to need:
// that of another user's file (or root's) root took, while root finds the
// copy it left in the person's folders as it left it (fileact/record_use.h).
// With as many of those there as root keeps records of, in the Quarantine
// or waiting outside it, root's program would refuse any new action it
// records: that is said before root is asked. The person's own files root
// took hold no room. GTK thread only.
#include "fileact/act_request.h"

namespace pel_actions {

// For an action root records (a replace, a remove or a move): throws
// pel_error_t ("cannot <action> <path> - <why>") while the person's folders
// hold as many files of others root took as root keeps records of.
void refuse_when_roots_records_full(const fileact::act_request_t& request);

} // namespace pel_actions
