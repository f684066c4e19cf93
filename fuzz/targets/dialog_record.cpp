// What the agent configuration dialog leaves in its lock file, as the program
// reads it: a text reads as a record or fails with std::invalid_argument,
// and only when it is one word of the five, a blank, a plain decimal number
// that fits and one closing line break; what it reads as writes back to a
// text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/agent_dialog_record.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pel_utils::dialog_record_t record;
    try {
        record = pel_utils::parse_dialog_record(text);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    FUZZ_CHECK(!text.empty() && text.back() == '\n');
    FUZZ_CHECK(text.find('\n') == text.size() - 1);
    const std::string::size_type blank = text.find(' ');
    FUZZ_CHECK(blank != std::string::npos && text.find(' ', blank + 1) == std::string::npos);
    const std::string word = text.substr(0, blank);
    FUZZ_CHECK(word == "open" || word == "applying" || word == "applied" || word == "not-applied" || word == "unknown");
    const pel_utils::dialog_record_t again = pel_utils::parse_dialog_record(pel_utils::dialog_record_text(record));
    FUZZ_CHECK(again.state == record.state && again.started == record.started);
    return 0;
}
