#pragma once
// A text of the programs' field format (a first line, then each field as
// "KEY LENGTH", a line feed, its bytes and a line feed) with only the
// fields a test keeps, each as `value` writes it where given, under another
// first line: a record as an earlier version wrote it.
#include <functional>
#include <string>

namespace kavex_test {

typedef std::function<std::string(const std::string& key, const std::string& value)> field_value_t;

inline std::string fields_kept(const std::string& text, const std::string& first_line,
                               const std::function<bool(const std::string& key)>& keep,
                               const field_value_t& value = field_value_t()) {
    std::string out = first_line;
    std::string::size_type at = text.find('\n') + 1;
    while (at < text.size()) {
        const std::string::size_type blank = text.find(' ', at);
        const std::string::size_type end = text.find('\n', blank);
        const std::string key = text.substr(at, blank - at);
        const std::size_t length = std::stoul(text.substr(blank + 1, end - blank - 1));
        const std::string::size_type next = end + 1 + length + 1;
        if (keep(key) && value) {
            const std::string written = value(key, text.substr(end + 1, length));
            out += key + " " + std::to_string(written.size()) + "\n" + written + "\n";
        } else if (keep(key)) {
            out += text.substr(at, next - at);
        }
        at = next;
    }
    return out;
}

} // namespace kavex_test
