#include "threats/root_records_room.h"

#include "fileact/roots_records.h"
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

} // namespace

void refuse_when_roots_records_full(const fileact::act_request_t& request) {
    // A give or a restore uses a record up; it never adds one.
    if (request.kind == fileact::act_kind_t::give || request.kind == fileact::act_kind_t::restore)
        return;
    std::size_t taken = 0;
    for (const auto& file : quarantine().get_file_list())
        if (file->status.taken_by_root && ++taken >= fileact::roots_records_t::most)
            throw cannot(refusal_of(request.kind), request.path, roots_records_full());
}

} // namespace pel_actions
