// The record of a Quarantine restore under way, read at the next start from
// the store's folder, which other programs write into too. A text that
// reads gives a record whose written form reads back as the same record; a
// text that does not read fails with an exception.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/optional.hpp>

#include "fuzz_check.h"
#include "quarantine/restore_record.h"
#include "quiet_cerr.h"

namespace {

// Each line the reader cannot use is reported on standard error.
quiet_cerr_t quiet_cerr;

typedef pel::qu_restore_record_t::identity_t identity_t;

// Equal in every number the record writes, how the birth was taken too.
bool same(const identity_t& a, const identity_t& b) {
    return a == b && a.kind == b.kind && a.birth_kept == b.birth_kept;
}

bool same(const boost::optional<identity_t>& a, const boost::optional<identity_t>& b) {
    return a ? b && same(*a, *b) : !b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pel::qu_restore_record_t first;
    try {
        first = pel::qu_restore_record_t::read(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    FUZZ_CHECK(!first.status.original_name.empty() && first.status.original_name[0] == '/');
    FUZZ_CHECK(first.staging.find('/') == std::string::npos);
    const pel::qu_restore_record_t second = pel::qu_restore_record_t::read(first.text());
    FUZZ_CHECK(second.identified == first.identified);
    // A record of an earlier version has no identity to act on.
    FUZZ_CHECK(first.identified || (!first.copy && !first.placed && !first.replaced));
    FUZZ_CHECK(same(second.stored, first.stored) && same(second.copy, first.copy) &&
               same(second.placed, first.placed) && same(second.replaced, first.replaced));
    FUZZ_CHECK(second.stored_mode == first.stored_mode && second.stored_uid == first.stored_uid &&
               second.stored_gid == first.stored_gid);
    FUZZ_CHECK(second.staging == first.staging && second.purpose == first.purpose);
    FUZZ_CHECK(second.status.original_name == first.status.original_name &&
               second.status.quarantine_name == first.status.quarantine_name &&
               second.status.mode == first.status.mode && second.status.taken_by_root == first.status.taken_by_root);
    return 0;
}
