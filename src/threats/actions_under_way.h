#pragma once
// The files an action is under way on. An action may end long after it
// started (a root command waits for the person's password, a cure for the
// daemon), and meanwhile the person can click again on the same row, or a
// scan or the monitor can name the file again: one action at a time per
// file, so that nothing acts on a file another action is still changing.
// GTK thread only.
#include <string>

namespace pel_actions {

// Takes the file for an action; false, and the refusal told, when another
// action holds it. `what` names the refused action ("cannot remove").
bool take_file(const std::string& path, const char* what);
// The action on the file has ended; nothing when none held it.
void release_file(const std::string& path);
bool file_taken(const std::string& path);

} // namespace pel_actions
