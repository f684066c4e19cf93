#pragma once
// What root's program of an action left in the file's folder when it ended
// before it was done (a kill, a power cut): a private name its report told
// that still holds the judged file (on its way out) or root's own new file
// (a cure's, never put in place), in a folder the person cannot change, so
// that only root can finish or undo it (finish_as_root.h); or, of a restore
// to another owner where the place's folder takes no unnamed file, the
// private name there of the copy it was making, another user's (or root's)
// file that root alone may remove. What the person may remove is the
// judgement's to finish (action_judgement.h). GTK thread only.
#include <string>
#include <vector>

#include "threats/action_record.h"

namespace pel_actions {

struct left_by_root_t {
    // The private name in the file's folder.
    std::string name;
    // Root's own new file, not the judged one.
    bool copy = false;
    // A restore's copy at a private name of the place's folder.
    bool restoring = false;
};

// The names of root's report kept in the record, in the order told, that
// hold such a file as the person's look finds it; empty for an action of
// the person's, or when nothing is left.
std::vector<left_by_root_t> left_by_root(const action_record_t& record);

// The path in whose folder those names are, as root's program is asked to
// finish them: the file's for an action on it, the place's for a restore.
std::string left_in_path(const action_record_t& record);

// "<path> - <why> - the file is left at <where> ... - <then>": what is left
// where, each name said as what it holds (root's copy is never called "the
// file"). `why` and `then` are translated already.
std::string left_by_root_text(const action_record_t& record, const std::vector<left_by_root_t>& left,
                              const std::string& why, const std::string& then);

// The report of root's program run to finish (fileact/finish_request.h)
// added to the record's report: the judged file it found at a name and was
// about to unlink, told as the action's own steps tell it, so that the
// judgement finds the action proven. Nothing is added from a text that is
// no such report, or where the record already proves it.
void add_finish_report(action_record_t& record, const std::string& text);

} // namespace pel_actions
