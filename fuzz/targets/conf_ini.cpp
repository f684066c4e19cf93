// An INI configuration file as a user may have left it. Reading either gives
// keys or fails with the std::logic_error that conf/conf_file.h documents, and
// what is read, written and read again is written the same way and holds the
// same keys, as far as the file format can hold them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "conf/conf_file.h"
#include "fuzz_check.h"
#include "quiet_cerr.h"

namespace {

quiet_cerr_t quiet_cerr;

// A key the format cannot write back: written at the start of a line it
// would read as a comment or a section.
bool writable(const pel::conf_map_if::storage_t& storage) {
    for (const auto& entry : storage) {
        const std::string::size_type slash = entry.first.find('/');
        const std::string key = entry.first.substr(slash + 1);
        if (!key.empty() && (key[0] == '#' || key[0] == ';' || key[0] == '['))
            return false;
    }
    return true;
}

// Keys are kept as "section/key": a section name with a slash in it cannot
// be told apart from a key with one when the file is written again.
bool slash_in_a_section(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[' && line.substr(0, line.find(']')).find('/') != std::string::npos)
            return true;
    }
    return false;
}

// Up to `length` bytes of `text` from `from`, each byte that is not a
// printable character (and the backslash) written as \xNN: a NUL or a line
// end shows where it stands.
std::string visible(const std::string& text, std::size_t from, std::size_t length) {
    std::string out;
    for (std::size_t i = from; i < text.size() && i < from + length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char hex[8];
        if (c == '\\' || c < 0x20 || c > 0x7e) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Where two written texts part, with what each holds around that place.
void print_difference(const std::string& written, const std::string& again) {
    std::size_t at = 0;
    while (at < written.size() && at < again.size() && written[at] == again[at])
        ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    std::fprintf(stderr, "written %zu bytes, written again %zu; they differ from byte %zu:\n", written.size(),
                 again.size(), at);
    std::fprintf(stderr, "written:       %s\n", visible(written, from, 120).c_str());
    std::fprintf(stderr, "written again: %s\n", visible(again, from, 120).c_str());
}

std::string saved(const pel::conf_file_t& conf) {
    std::ostringstream out;
    conf.save_to_stream(out, "fuzz");
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    pel::conf_file_t first;
    try {
        first.load_from_stream(in, "fuzz");
    } catch (const std::logic_error&) {
        return 0;
    }
    FUZZ_CHECK(first.get_storage().size() <= size);
    if (!writable(first.get_storage()) || slash_in_a_section(in.str()))
        return 0;

    const std::string text = saved(first);
    std::istringstream again_in(text);
    pel::conf_file_t again;
    again.load_from_stream(again_in, "fuzz");
    const std::string text_again = saved(again);
    if (text_again != text)
        print_difference(text, text_again);
    FUZZ_CHECK(text_again == text);
    FUZZ_CHECK(again.get_storage().size() == first.get_storage().size());
    auto a = first.get_storage().begin();
    for (auto b = again.get_storage().begin(); b != again.get_storage().end(); ++a, ++b)
        FUZZ_CHECK(a->first == b->first);
    return 0;
}
