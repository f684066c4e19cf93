// An information file of the quarantine, which the monitor writes too. A
// text that reads gives a record whose written form reads back as the same
// record (the report aside, whose escaping is not exactly reversible); a
// text that does not read fails with an exception and says it was read in
// part. A date that cannot be read stops nothing: every other field reads
// as it does with a good time and no arrival.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "quarantine/info_file_line.h"
#include "quarantine/info_file_text.h"
#include "quiet_cerr.h"

namespace {

typedef pel::qu_file_t::qu_file_status_t status_t;

// Each line the reader cannot use is reported on standard error.
quiet_cerr_t quiet_cerr;

// Reads the text; false where it throws.
bool read(const std::string& text, status_t& status) {
    try {
        pel::read_info_file_text(text, status);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The text's lines as the reader takes them, with a good time and without
// an arrival.
std::string with_a_good_date(const std::string& text) {
    std::string out = pel::info_file_line("time", int64_t(1)).str();
    for (const auto& value : pel::info_file_values(text))
        if (value.first != "time" && value.first != "arrival")
            out += pel::info_file_line(value.first, value.second).str();
    return out;
}

bool same_besides_dates(const status_t& a, const status_t& b) {
    return a.quarantine_name == b.quarantine_name && a.original_name == b.original_name && a.mode == b.mode &&
           a.uid == b.uid && a.gid == b.gid && a.process == b.process && a.p_uid == b.p_uid && a.p_gid == b.p_gid &&
           a.type == b.type && a.state == b.state && a.report == b.report && a.virus_list == b.virus_list &&
           a.ext_virus_list == b.ext_virus_list && a.taken_by_root == b.taken_by_root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    status_t first;
    const bool whole = read(text, first);
    FUZZ_CHECK(first.read_in_part != whole);
    FUZZ_CHECK(!first.date_unknown || !whole);

    status_t dated;
    read(with_a_good_date(text), dated);
    FUZZ_CHECK(!dated.date_unknown);
    FUZZ_CHECK(same_besides_dates(first, dated));
    if (!whole)
        return 0;

    status_t second;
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
