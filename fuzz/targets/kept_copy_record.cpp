// The record of a copy the Quarantine could not take, read at each start:
// a text reads as a record or fails with std::invalid_argument; the copy a
// record names lies only where kept copies may be, a backup ("temp") only
// in its record's own folder, and the record writes back to a text that
// reads as the same record, its copy's look too.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/path_utils.h"
#include "fuzz_check.h"
#include "threats/action_record.h"
#include "threats/kept_copy_record.h"

namespace {

const std::string tmp = "/home/u/.kavex/tmp";
const std::string own = tmp + "/kept/kept.Ab12Cd";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pel_actions::kept_record_t record;
    try {
        record = pel_actions::parse_kept_copy(text, own, tmp);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    const pel_actions::kept_copy_t& copy = record.copy;
    const std::string folder = pel_utils::dir_name(copy.quarantine_name);
    FUZZ_CHECK(folder == own ||
               (pel_utils::dir_name(folder) == tmp && pel_actions::is_moved_name(pel_utils::base_name(folder))));
    FUZZ_CHECK((folder == own) == (copy.state == "temp"));
    const pel_actions::kept_record_t read =
        pel_actions::parse_kept_copy(pel_actions::kept_copy_text(copy, record.look), own, tmp);
    const pel_actions::kept_copy_t& again = read.copy;
    FUZZ_CHECK(again.quarantine_name == copy.quarantine_name && again.original_name == copy.original_name &&
               again.state == copy.state && again.time == copy.time && again.taken_by_root == copy.taken_by_root);
    FUZZ_CHECK(read.look == record.look);
    return 0;
}
