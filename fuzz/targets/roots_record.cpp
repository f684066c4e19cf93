// Root's record of an action of its own, as root's program reads it back
// from its records folder. Either reads or fails with its own exception;
// what reads is written back as the newest version, which reads the same.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fileact/roots_record.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const fileact::roots_record_t record = fileact::parse_roots_record(text);
        const std::string again = fileact::roots_record_text(record);
        const fileact::roots_record_t read_again = fileact::parse_roots_record(again);
        FUZZ_CHECK(fileact::roots_record_text(read_again) == again);
        std::size_t others = 0;
        for (const fileact::xattr_t& x : read_again.xattrs)
            others += fileact::is_acl(x.first) ? 0 : 1;
        FUZZ_CHECK(others <= fileact::most_xattrs);
        FUZZ_CHECK(read_again.xattrs.size() <= fileact::most_xattrs + 2);
        // The place root left a file at is a path the walk without links
        // takes, and only what a move or a backup left has one.
        FUZZ_CHECK(read_again.left.empty() ||
                   (read_again.left[0] == '/' && read_again.left.find("/../") == std::string::npos &&
                    (read_again.kind == fileact::act_kind_t::move || read_again.kind == fileact::act_kind_t::remove)));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
