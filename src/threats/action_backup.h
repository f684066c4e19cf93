#pragma once
// The backup copy a destructive action makes first when the settings ask for
// one (QuarantineKeep). The copy is made before the file is touched (an
// action whose copy cannot be made does not happen) but goes into the
// Quarantine only once the action has happened: an action that failed or
// was cancelled leaves no copy there, and an older backup of the same file
// stays. GTK thread only.
#include <string>

#include "quarantine/qu_file.h"
#include "threats/file_identity.h"

namespace pel_actions {

class action_backup_t {
public:
    // No copy at all: the settings want none.
    action_backup_t() = default;
    // Copies the file of `record` aside now, when the settings want a
    // backup, and only while it is the `judged` file, compared whole; throws "<action> <path> - cannot make a backup
    // in <the Quarantine's folder> - <reason>" when the copy cannot be made,
    // `changed` (translated) being the reason when the file is another one.
    // `aside`: the path of the per-user temporary folder the copy takes
    // (named in the action's record beforehand); a new one when empty.
    static action_backup_t if_wanted(const pel::qu_file_t& record, const pel::file_identity_t& judged,
                                     const char* action, const std::string& changed, const std::string& aside = "");
    // Whether the settings want a backup now.
    static bool wanted();

    // The action happened: the copy goes into the Quarantine. A failure is
    // told (the action stands) and the copy is left where it is.
    void keep();
    // The action did not happen: the copy goes.
    void drop();

private:
    pel::qu_file_t record_;
    // Where the copy waits; empty when there is none.
    std::string aside_;
};

} // namespace pel_actions
