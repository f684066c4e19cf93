#pragma once
// Paths for the actions of fileact/, which reach every folder without
// following a link.
#include <string>

namespace pel_actions {

// The path with its folder's links resolved, as the person sees them when
// the action starts: a folder reached through a link of the system's
// (/home to another disk) stays reachable, and a link put on the way after
// this look stops the action. The path as it is when it cannot be resolved.
std::string reachable_path(const std::string& path);
// A folder with its links resolved the same way.
std::string reachable_folder(const std::string& dir);
// The home with its links resolved, once for each home the program is given
// (a link of the system's, /home on another disk, HOME naming a link): the
// folders of the program's own below it are never resolved, so that a link
// put among them is refused wherever it is reached, never followed.
std::string reachable_home();
// The per-user temporary folder: the reachable home and the folder's own
// names below it, unresolved.
std::string reachable_tmp_dir();
// A name in the per-user temporary folder that nothing holds now, starting
// with `prefix`; throws pel_error_t.
std::string unused_tmp_name(const char* prefix);

} // namespace pel_actions
