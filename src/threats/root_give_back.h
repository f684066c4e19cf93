#pragma once
// What only root may do for a file of the Quarantine, asked as for any
// action of root's (root_file_act.h) and recorded as one (action_record.h),
// so that an end in the middle is judged and told at the next start:
//
// - give: the person's own file, restored by them at its place, gets back
//   the group and mode it had (a group the person is not in); never
//   another owner: root gives no other user a file of the person's making;
// - restore: a file root took goes back from the Quarantine to its place
//   and gets its owner, group and mode there: another user's (or root's)
//   file root made, which the person may not read, or the person's own
//   from a folder they cannot write.
//
// Each is asked only where root took the file (the Quarantine's entry says
// so: qu_file.h), since only then does root's program keep what allows it.
//
// Root's program does either only as its own record of taking that very
// content from that place allows, and never gives a set-user-ID or
// set-group-ID bit; its report and a look at the file say what it did, and
// the journal says either way. GTK thread only; each returns at once, its
// refusals told.
#include <cstdint>
#include <string>

#include <boost/function.hpp>

#include "threats/file_identity.h"
#include "threats/file_result.h"

namespace pel_actions {

void give_back_as_root(const std::string& path, const pel::file_identity_t& restored, uint32_t uid, uint32_t gid,
                       uint32_t mode);

// `stored`: the file in the Quarantine, which root's program restores only
// while it is `chosen`, the file the person chose; `result`: the entry as a
// result at its place (its path the original name), listed as restored
// once it is back; `on_scan_page`: the scan page shows that result too;
// `ended`, when given, is called once root's program has ended and that is
// told.
void restore_as_root(const std::string& stored, const pel::file_identity_t& chosen, const pel::file_result_t& result,
                     uint32_t uid, uint32_t gid, uint32_t mode, bool on_scan_page,
                     const boost::function<void()>& ended = {});

} // namespace pel_actions
