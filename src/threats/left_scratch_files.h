#pragma once
// The scratch files the file actions keep in the per-user temporary folder
// while they run: a backup copy waiting for its action's end, a cured
// content for root's program, root's report. An end in the middle of an
// action (SIGTERM while root's question is open) leaves them behind.
// Files moved out of a folder on their way into the Quarantine are no
// scratch: they hold the person's file and stay where the journal said.
#include <string>

namespace pel_actions {

// The prefix of every scratch file's name; six letters or digits follow.
extern const char* const scratch_prefix;

// Removes what an earlier run left in `folder`: regular files of our own
// name pattern owned by this user, nothing else (the updater's folders and
// the daemon's files stay). Only the one instance of the program may call
// it, before any action starts. Returns how many went.
int remove_left_scratch_files(const std::string& folder);

} // namespace pel_actions
