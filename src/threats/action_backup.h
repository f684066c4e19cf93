#pragma once
// The backup copy a destructive action makes first when the settings ask for
// one (QuarantineKeep), under the name the action's record gave it in the
// per-user temporary folder. The copy is made before the file is touched (an
// action whose copy cannot be made does not happen) and has its name only
// once whole; it goes into the Quarantine only once the action has happened,
// or when the file is no longer at its path as it was judged, and is dropped
// otherwise (see action_judgement.h). GTK thread only.
#include "threats/action_record.h"

namespace pel_actions {

// Whether the settings want a backup now.
bool backup_wanted();
// Copies the judged file of `action` to its backup name, when it has one,
// and only while it is the judged file, compared whole, with its times (a
// restore from the backup gives the file back its own); throws "<refusal>
// <path> - cannot make a backup in <the Quarantine's folder> - <reason>"
// when the copy cannot be made, or "<refusal> <path> - <changed>" when the
// file is another one.
void make_backup(const action_record_t& action, const char* refusal, const std::string& changed);

} // namespace pel_actions
