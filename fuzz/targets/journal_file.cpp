// The journal's file, as a damaged or hostile per-user state file may hold
// it. Reading never fails the program and keeps no more than the file could
// hold; what is read, stored and read again is the same list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "scratch_file.h"
#include "journal/journal.h"

namespace {

bool same(const std::vector<pel::message_t>& a, const std::vector<pel::message_t>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].component != b[i].component || a[i].text != b[i].text ||
            a[i].time != b[i].time || a[i].is_new || b[i].is_new)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kavex_fuzz::scratch_file("journal", data, size);

    pel::journal_t journal(path);
    const std::vector<pel::message_t> read = journal.get_messages();
    // Every record takes some characters of the file, even a half-read one.
    FUZZ_CHECK(read.size() <= size);
    size_t bytes = 0;
    for (const pel::message_t& m : read)
        bytes += m.component.size() + m.text.size();
    FUZZ_CHECK(bytes <= size);

    journal.store();
    FUZZ_CHECK(same(read, pel::journal_t(path).get_messages()));
    return 0;
}
