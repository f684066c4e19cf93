// One line of the daemon's report. A line that reads as a record gives it
// back without losing or inventing a byte: the '>' run, the path, the phrase
// and the rest put together are the line without its process tag, and that
// text reads as the same record again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/report_endings.h"

using namespace kavex::parser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const boost::optional<entry_t> e = parse_line(line);
    if (!e)
        return 0;
    FUZZ_CHECK(e->type > entry_ok && e->type <= entry_type_max);
    FUZZ_CHECK(e->global_type == get_global_type(e->type));
    const std::string untagged = clear_kavexd_pid(line);
    FUZZ_CHECK(e->level <= untagged.size());
    bool rebuilt = false;
    for (const report_ending_t& row : report_endings()) {
        if (row.type == e->type && std::string(e->level, '>') + e->path + row.ending + e->rest == untagged)
            rebuilt = true;
    }
    FUZZ_CHECK(rebuilt);
    // A second tag would be taken off again; the record is otherwise stable.
    if (untagged.empty() || untagged[0] != '[') {
        const boost::optional<entry_t> again = parse_line(untagged);
        FUZZ_CHECK(again && *again == *e);
    }
    return 0;
}
