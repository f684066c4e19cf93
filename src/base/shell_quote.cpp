/*
 * Wraps each word in single quotes, where the shell expands nothing, and ends each quoted run to
 * insert an escaped quote wherever the word holds one.
 */
#include "base/shell_quote.h"

namespace pel_utils {

std::string shell_quote(const std::string& word) {
    std::string out;
    out.reserve(word.size() + 2);
    out += '\'';
    for (char c : word) {
        // Example: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string shell_join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty())
            out += ' ';
        out += shell_quote(w);
    }
    return out;
}

} // namespace pel_utils
