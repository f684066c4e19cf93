// The record of a file action under way, read at the next start: a text
// reads as a record or fails with std::invalid_argument; a record of this
// version writes back to the same text, and one of an earlier version to a
// text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "threats/action_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pel_actions::action_record_t record;
    try {
        record = pel_actions::parse_action_record(text);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    const std::string written = pel_actions::action_record_text(record);
    FUZZ_CHECK(written == text || text.rfind("kavex-pel action 1\n", 0) == 0 ||
               text.rfind("kavex-pel action 2\n", 0) == 0 || text.rfind("kavex-pel action 3\n", 0) == 0 ||
               text.rfind("kavex-pel action 4\n", 0) == 0);
    FUZZ_CHECK(pel_actions::action_record_text(pel_actions::parse_action_record(written)) == written);
    FUZZ_CHECK(record.backup.empty() || pel_actions::is_scratch_name(record.backup));
    FUZZ_CHECK(record.aside.empty() || pel_actions::is_aside_name(record.aside));
    return 0;
}
