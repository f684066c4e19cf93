#pragma once
// The kinds of journal records. The kind also chooses the record's pop-up
// title and the sound and pop-up settings that apply to it.
#include <cstdint>

namespace pel {
namespace notify {

enum notify_type : std::int32_t {
    important_message = 0,
    scanning_finished = 1,
    threat_detected = 2,
    failed_to_check_file = 3,
    update_required = 4,
    program_launched = 5,
    errors = 6,
    info = 7,
    file_neutralized = 8,
    // The number of kinds; never the kind of a record.
    notify_type_size = 9,
};

} // namespace notify
} // namespace pel
