// One start's part of a scan request as the command line and the command
// socket carry it ("ID:N:M" or "ID:N:M:F", the piece "J:K" and the count of
// files "F"): each reader either takes the text, with numbers within their
// bounds, or refuses it with the program's error naming it; what was taken,
// written again, reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/pel_error.h"
#include "base/scan_part.h"
#include "fuzz_check.h"

namespace {

const unsigned max_pieces = 1024;

// The whole text, zero bytes and all: what() ends at the first.
bool refused_naming(const pel::pel_error_t& e, const std::string& text) {
    return e.str() == "not a part of a scan: " + text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const pel::scan_part_t part = pel::scan_part_t::parse(text);
        FUZZ_EXPECT(!part.whole() && part.request.size() <= 64);
        FUZZ_EXPECT(part.number >= 1 && part.number <= part.count && part.count <= pel::scan_part_t::max_count);
        FUZZ_EXPECT(part.files <= pel::scan_part_t::max_files);
        const pel::scan_part_t again =
            pel::scan_part_t::parse(part.files == 0 ? part.text() : part.text() + ":" + std::to_string(part.files));
        FUZZ_EXPECT(again.request == part.request && again.number == part.number && again.count == part.count &&
                    again.files == part.files);
    } catch (const pel::pel_error_t& e) {
        FUZZ_EXPECT(refused_naming(e, text));
    }
    try {
        unsigned number = 0, count = 0;
        pel::parse_share(text, max_pieces, number, count);
        FUZZ_EXPECT(number >= 1 && number <= count && count <= max_pieces);
        unsigned n = 0, m = 0;
        pel::parse_share(std::to_string(number) + ":" + std::to_string(count), max_pieces, n, m);
        FUZZ_EXPECT(n == number && m == count);
    } catch (const pel::pel_error_t& e) {
        FUZZ_EXPECT(refused_naming(e, text));
    }
    try {
        const unsigned files = pel::parse_files(text);
        FUZZ_EXPECT(files >= 1 && files <= pel::scan_part_t::max_files);
        FUZZ_EXPECT(pel::parse_files(std::to_string(files)) == files);
    } catch (const pel::pel_error_t& e) {
        FUZZ_EXPECT(refused_naming(e, text));
    }
    FUZZ_CHECK_EXPECTATIONS();
    return 0;
}
