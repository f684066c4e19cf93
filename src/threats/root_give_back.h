#pragma once
// What only root may do for a file of the Quarantine, asked as for any
// action of root's (root_file_act.h) and recorded as one (action_record.h),
// so that an end in the middle is judged and told at the next start:
//
// - give: a file restored by the person at its place gets back the owner,
//   group and mode it had (another user's file, or a group the person is
//   not in);
// - restore: a file root took that is not the person's (another user's,
//   which the person may not read) goes back from the Quarantine to its
//   place, and gets them there.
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

// `stored`: the file in the Quarantine; `result`: the entry as a result at
// its place (its path the original name), listed as restored once it is
// back; `on_scan_page`: the scan page shows that result too; `ended`, when
// given, is called once root's program has ended and that is told.
void restore_as_root(const std::string& stored, const pel::file_result_t& result, uint32_t uid, uint32_t gid,
                     uint32_t mode, bool on_scan_page, const boost::function<void()>& ended = {});

} // namespace pel_actions
