#pragma once
// A folder of the program's own in the per-user temporary folder (the
// folder itself, the records' folder, "kept") that is a link, or no folder
// of the person's, is refused wherever it is reached: nothing is read,
// moved or removed through it. The journal says so once a run, naming it,
// however often the run comes upon it.
#include <string>

namespace pel_actions {

// Tells the refusal of the folder at `path`, which `error` (errno) kept from
// being opened as a folder of the person's own; once a run for each path.
void tell_refused_folder(const std::string& path, int error);

} // namespace pel_actions
