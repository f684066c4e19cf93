#pragma once
// A text of the programs' field format (a first line, then each field as
// "KEY LENGTH", a line feed, its bytes and a line feed) with only the
// fields a test keeps, under another first line: a record as an earlier
// version wrote it.
#include <functional>
#include <string>

namespace kavex_test {

inline std::string fields_kept(const std::string& text, const std::string& first_line,
                               const std::function<bool(const std::string& key)>& keep) {
    std::string out = first_line;
    std::string::size_type at = text.find('\n') + 1;
    while (at < text.size()) {
        const std::string::size_type blank = text.find(' ', at);
        const std::string::size_type end = text.find('\n', blank);
        const std::string key = text.substr(at, blank - at);
        const std::size_t length = std::stoul(text.substr(blank + 1, end - blank - 1));
        const std::string::size_type next = end + 1 + length + 1;
        if (keep(key))
            out += text.substr(at, next - at);
        at = next;
    }
    return out;
}

} // namespace kavex_test
