#pragma once
// The scratch files the file actions keep in the per-user temporary folder
// while they run: a backup copy waiting for its action's end, a cured
// content for root's program, root's report. An end in the middle of an
// action leaves them behind, and the action's record names them: its
// settlement at the next start (settle_left_actions.h) keeps or drops each
// as the action's outcome says. What no record names is left over.
// Files moved out of a folder on their way into the Quarantine are no
// scratch: they hold the person's file and stay where the journal said;
// only the folder a move made for one goes, when it is empty. Nor is
// anything in the folder "kept" (kept_copies.h), where a backup the
// Quarantine could not take waits: only the folder's own entries are
// listed, never what is in a folder of it.
#include <set>
#include <string>

namespace pel_actions {

// The prefix of every scratch file's name; six letters or digits follow.
extern const char* const scratch_prefix;
// The prefix of the name a moved file takes on its way into the Quarantine.
extern const char* const moved_prefix;

// Removes what an earlier run left in `folder`, reached from "/" without a
// link on the way (a folder there that is a link, or no folder, is refused
// and told once: refused_folder.h): regular files of our own
// name pattern and empty folders of a move's pattern, owned by this user,
// that are not among `kept` (the names the
// records of actions still under way hold), nothing else (the updater's
// folders and the daemon's files stay). Only the one instance of the
// program may call it, once the records are settled and before any action
// starts. Returns how many went.
int remove_left_scratch_files(const std::string& folder, const std::set<std::string>& kept = {});

} // namespace pel_actions
