#include "threats/root_records_room.h"

#include <dirent.h>

#include "base/values.h"
#include "fileact/roots_records.h"
#include "quarantine/quarantine.h"
#include "threats/act_reason.h"
#include "threats/action_failure.h"
#include "threats/pel_actions.h"

namespace pel_actions {

namespace {

const char* refusal_of(fileact::act_kind_t kind) {
    switch (kind) {
    case fileact::act_kind_t::replace:
        return "cannot cure";
    case fileact::act_kind_t::move:
        return "cannot move file";
    case fileact::act_kind_t::remove:
    case fileact::act_kind_t::give:
    case fileact::act_kind_t::restore:
        break;
    }
    return "cannot remove";
}

// Whether the Quarantine has fewer entries than root keeps records of: then
// no information file need be read.
bool fewer_entries_than_records() {
    DIR* dir = ::opendir(pel::values::quarantine().c_str());
    if (!dir)
        return true;
    std::size_t entries = 0;
    while (const dirent* e = ::readdir(dir))
        if (pel::quarantine_t::is_info_file_name(e->d_name) && ++entries >= fileact::roots_records_t::most)
            break;
    ::closedir(dir);
    return entries < fileact::roots_records_t::most;
}

} // namespace

void refuse_when_roots_records_full(const fileact::act_request_t& request) {
    // A give or a restore uses a record up; it never adds one.
    if (request.kind == fileact::act_kind_t::give || request.kind == fileact::act_kind_t::restore ||
        fewer_entries_than_records())
        return;
    std::size_t taken = 0;
    for (const auto& file : quarantine().get_file_list())
        if (file->status.taken_by_root && ++taken >= fileact::roots_records_t::most)
            throw cannot(refusal_of(request.kind), request.path, roots_records_full());
}

} // namespace pel_actions
