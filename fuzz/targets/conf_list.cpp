// The configuration list grammar: any text reads as a list (a malformed one
// as one empty item), and a list written back reads as the same items.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "conf/conf_opt_value.h"
#include "fuzz_check.h"
#include "quiet_cerr.h"

namespace {

quiet_cerr_t quiet_cerr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const conf_opt_value_t value(text);
    const conf_opt_value_t::items_t& items = value.get_vector();
    FUZZ_CHECK(!items.empty());
    size_t bytes = 0;
    for (const std::string& item : items)
        bytes += item.size();
    FUZZ_CHECK(bytes <= size);
    value.get_int();
    value.get_double();
    value.get_bool();

    const std::string written = conf_opt_value_t::get_string_from_vector(items);
    FUZZ_CHECK(conf_opt_value_t::get_vector_from_string(written) == items);
    return 0;
}
