#pragma once
// Root's unfinished work on a file (left_by_root.h): the record of the
// action stays until root has finished or undone it. Its live end says what
// is left where; the next start asks root once, with the root question the
// actions use and a text naming the file and what is left, to have root's
// program finish it (fileact/finish_request.h): it takes only the names on
// the record, each the judged file or root's own copy. Answered, the action
// ends as any other (action_end.h); cancelled, the journal says what is
// left where and the next start asks again. GTK thread only.
#include <string>

#include "threats/action_record.h"

namespace pel_actions {

// For root's step that came back, its report in the record: true when root
// left something only root can finish, told then; the record stays.
bool keep_for_root(const action_record_t& record);

// At a start, for a record whose report is in it: true when root left
// something only root can finish; the file is then held from other actions
// (actions_under_way.h) and root is asked from the main loop, once the
// program's windows are up, and the file is released once that has ended.
bool finish_as_root_later(const std::string& name, const action_record_t& record);

} // namespace pel_actions
