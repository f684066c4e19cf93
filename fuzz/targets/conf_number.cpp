// A number of a settings file as a user may have left it: it reads as a
// number of its setting's range or as nothing, agrees with the C library's
// reading of a decimal whole number, and the number written back reads as
// itself.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "conf/conf_number.h"
#include "fuzz_check.h"
#include "quiet_cerr.h"

namespace {

quiet_cerr_t quiet_cerr;

struct range_t {
    int min;
    int max;
};

const range_t ranges[] = {{0, 100}, {-1, 1}, {1, 65535}, {0, INT_MAX}, {INT_MIN, INT_MAX}};

// A sign and decimal digits, nothing else, read by strtoll.
bool c_library_reading(const std::string& text, long long& number) {
    const std::string::size_type first_digit = text.find_first_not_of("+-") == 1 ? 1 : 0;
    if (text.size() == first_digit || text.find_first_not_of("0123456789", first_digit) != std::string::npos)
        return false;
    errno = 0;
    number = std::strtoll(text.c_str(), nullptr, 10);
    return errno != ERANGE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const conf_opt_value_t value(std::string(reinterpret_cast<const char*>(data), size));
    const conf_opt_value_t::items_t& items = value.get_vector();
    long long expected = 0;
    const bool number =
        items.size() == 1 && c_library_reading(conf_opt_value_t::trim(items.front(), " \t\r\n"), expected);
    for (const range_t& r : ranges) {
        const pel::conf_number_t whole(r.min, r.max, r.min);
        const pel::conf_number_t cut(r.min, r.max, r.min, true);
        const boost::optional<int> read = whole.parse(value);
        FUZZ_CHECK(read.has_value() == (number && expected >= r.min && expected <= r.max));
        if (!read)
            continue;
        FUZZ_CHECK(*read == expected);
        // Written as the program writes an int.
        FUZZ_CHECK(whole.parse(conf_opt_value_t(*read)) == read);
        // A whole number is a number with no fraction to cut.
        FUZZ_CHECK(cut.parse(value) == read);
    }
    const pel::conf_number_t cut(0, 10485760, 0, true);
    if (const boost::optional<int> read = cut.parse(value))
        FUZZ_CHECK(*read >= 0 && *read <= 10485760);
    return 0;
}
