#pragma once
// What the person is told of one start of the agent configuration dialog,
// once it is over: read from the record the dialog left in its lock file,
// never from the root front end's status, which says nothing of the dialog.
#include <string>

#include <boost/optional.hpp>

#include "base/agent_dialog_record.h"
#include "journal/notify_type.h"

namespace pel {
namespace es_settings {

struct dialog_verdict_t {
    notify::notify_type type;
    // Translated.
    std::string text;
};

// The dialog started at `started_at` is over. `record` is what its lock file
// holds (none when it holds nothing that counts); only a record of a dialog
// that took the lock after that start tells of this one. `other_open`:
// another dialog held the lock at that start, so this one ran beside it
// without recording anything. `place_taken`: when it was over, something
// that no dialog could have recorded in lay at the lock file's path (another
// user's file, a link, a directory, a file somebody holds a lock on): a
// dialog that ran could not have said what it did.
dialog_verdict_t judge_dialog(const boost::optional<pel_utils::dialog_record_t>& record,
                              pel_utils::dialog_time_t started_at, bool other_open, bool place_taken);

// Nothing was started: the person cancelled the question how to get root's
// rights, or no front end could be started.
dialog_verdict_t not_started_verdict();

} // namespace es_settings
} // namespace pel
