#pragma once
// A state file of the program (a result list, the journal, the scan modes,
// ...) that cannot be saved is told the person once while it lasts, as an
// error in the journal, which its pop-up shows: the file, the reason and
// that the program tries again; and once it is saved again, an information
// record says so. The writer of the state files (base/state_writer.h)
// tries again and tells; this is what it tells.
//
// The journal's own file is told of through the journal as any other: the
// record arms one more store of the journal, which the writer tries with the
// others, and tells of nothing new until the file can be saved again.
#include <string>

namespace pel {

// The records' texts for the file at `path`: it cannot be saved for
// `reason`, in the system's words; it is saved again.
std::string state_file_failed_text(const std::string& path, const std::string& reason);
std::string state_file_saved_again_text(const std::string& path);

// From now on the writer of the state files tells the program's journal.
void journal_state_file_failures();

} // namespace pel
