// A yes or no of a settings file as a user may have left it: it reads as yes,
// as no or as nothing, exactly when its one item is one of the six words (in
// any case, blanks around it aside), and what the program writes reads back
// as itself.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "conf/conf_bool.h"
#include "fuzz_check.h"
#include "quiet_cerr.h"

namespace {

quiet_cerr_t quiet_cerr;

// The words compared one character at a time, a zero byte being a character
// like any other.
bool same_word(const std::string& text, const char* word) {
    const std::string w(word);
    if (text.size() != w.size())
        return false;
    for (std::string::size_type i = 0; i < w.size(); ++i)
        if (tolower(static_cast<unsigned char>(text[i])) != w[i])
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const conf_opt_value_t value(std::string(reinterpret_cast<const char*>(data), size));
    const conf_opt_value_t::items_t& items = value.get_vector();
    const std::string word = items.size() == 1 ? conf_opt_value_t::trim(items.front(), " \t\r\n") : std::string();
    const bool yes = items.size() == 1 && (same_word(word, "yes") || same_word(word, "true") || same_word(word, "1"));
    const bool no = items.size() == 1 && (same_word(word, "no") || same_word(word, "false") || same_word(word, "0"));
    const boost::optional<bool> read = pel::conf_bool_t::parse(value);
    FUZZ_CHECK(read.has_value() == (yes || no));
    if (read) {
        FUZZ_CHECK(*read == yes);
        // Written as the program writes a bool.
        FUZZ_CHECK(pel::conf_bool_t::parse(conf_opt_value_t(*read)) == read);
    }
    return 0;
}
