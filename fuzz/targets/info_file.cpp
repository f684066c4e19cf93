// An information file of the quarantine, which the monitor writes too. A
// text that reads gives a record whose written form reads back as the same
// record (the report aside, whose escaping is not exactly reversible); a
// text that does not read fails with an exception.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "quarantine/info_file_text.h"
#include "quiet_cerr.h"

namespace {

// Each line the reader cannot use is reported on standard error.
quiet_cerr_t quiet_cerr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pel::qu_file_t::qu_file_status_t first;
    try {
        pel::read_info_file_text(text, first);
    } catch (const std::runtime_error&) {
        return 0;
    }
    pel::qu_file_t::qu_file_status_t second;
    pel::read_info_file_text(pel::make_info_file_text(first), second);
    FUZZ_CHECK(second.time == first.time && second.mode == first.mode && second.uid == first.uid &&
               second.gid == first.gid && second.p_uid == first.p_uid && second.p_gid == first.p_gid);
    FUZZ_CHECK(second.quarantine_name == first.quarantine_name && second.original_name == first.original_name);
    FUZZ_CHECK(second.process == first.process && second.type == first.type && second.state == first.state &&
               second.arrival == first.arrival);
    FUZZ_CHECK(second.virus_list == first.virus_list && second.ext_virus_list == first.ext_virus_list);
    FUZZ_CHECK(second.taken_by_root == first.taken_by_root);
    return 0;
}
