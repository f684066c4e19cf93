// The file manager's texts to local paths: any text either comes back as a
// path or is refused as a file address that names no file, never read as
// some other name. Only a text that begins with "file://" is decoded, and
// what it decodes to, escaped again, decodes to the same path; no path
// holds a zero byte, and a desktop address is a folder only as a whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/encode_uri.h"
#include "base/uri_error.h"
#include "fuzz_check.h"

namespace {

std::string escaped(const std::string& path) {
    std::string out = "file://";
    for (const char c : path) {
        char code[4];
        std::snprintf(code, sizeof code, "%%%02x", static_cast<unsigned char>(c));
        out += c == '/' ? std::string("/") : std::string(code);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool uri = text.compare(0, 7, "file://") == 0;
    const bool desktop = text.compare(0, 22, "x-nautilus-desktop:///") == 0;
    const bool zero = text.find('\0') != std::string::npos;
    std::string path;
    try {
        path = pel::encode_uri(text);
    } catch (const pel::uri_error_t& e) {
        FUZZ_CHECK(uri || desktop || zero);
        FUZZ_CHECK(e.uri() == text);
        FUZZ_CHECK(!e.reason().empty());
        return 0;
    }
    FUZZ_CHECK(!zero);
    if (!uri) {
        FUZZ_CHECK(desktop ? text == "x-nautilus-desktop:///computer" || text == "x-nautilus-desktop:///home"
                           : path == text);
        return 0;
    }
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    FUZZ_CHECK(path.size() <= size - 7);
    FUZZ_CHECK(path.find('\0') == std::string::npos);
    FUZZ_CHECK(pel::encode_uri(escaped(path)) == path);
    return 0;
}
