#pragma once
// What became of the settings, left in the lock file for the program that
// started the dialog (see base/agent_dialog_record.h): "open" from the time
// the lock is taken, "applying" while the script applies the settings,
// "applied" once it took them, and at the end "not-applied", or "unknown"
// when an apply was stopped or could not be watched to its end. A dialog
// killed while applying leaves "applying", which the program reads as
// unknown too. The agent's own steps before the script (forgetting the
// password, taking the credentials) leave the server settings as they are.
// GTK thread only.

namespace hubsetup {

class fcntl_lock_file;

// From now on the record goes into the file of `lock` (null: nowhere);
// writes "open" with the time of the call as the dialog's start.
void keep_outcome_in(fcntl_lock_file* lock);

// The script's run that applies the settings begins.
void outcome_applying();

// That run ended: the script took the settings (`applied`), or they are
// known to be unchanged (`known`: it was not started, or answered with a
// failure), or not known (stopped at its bound or not watched to its end).
void outcome_after_apply(bool applied, bool known);

// The dialog ends: the record says what it leaves behind. A run still going
// when it ends was stopped half-way.
void outcome_at_end();

} // namespace hubsetup
