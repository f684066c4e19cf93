/*
 * Writes a file identity as five or seven decimal words and reads it back, and splits and joins
 * lines at single blanks. push_identity and identity_at keep one order: device, inode, size, mtime
 * seconds and nanoseconds, then birth seconds and nanoseconds. Words written by one therefore give
 * the same numbers back through the other. Each number is read with unsigned_decimal or
 * signed_decimal, and the nanoseconds are also checked for range.
 */
#include "fileact/identity_words.h"

#include <cstdint>

#include "fileact/decimal.h"

namespace fileact {

void push_identity(std::vector<std::string>& words, const file_identity_t& id, bool born) {
    // dev_t and ino_t are widened to uint64_t so that to_string takes one overload whatever their
    // width.
    words.push_back(std::to_string(static_cast<uint64_t>(id.device)));
    words.push_back(std::to_string(static_cast<uint64_t>(id.inode)));
    words.push_back(std::to_string(id.size));
    words.push_back(std::to_string(id.mtime_seconds));
    words.push_back(std::to_string(id.mtime_nanoseconds));
    // Without `born` the birth numbers are left out, and identity_at leaves them at zero on
    // reading.
    if (born) {
        words.push_back(std::to_string(id.born_seconds));
        words.push_back(std::to_string(id.born_nanoseconds));
    }
}

boost::optional<file_identity_t> identity_at(const std::vector<std::string>& words, std::size_t at, bool born) {
    // The count is checked first, so words[at + 6] is never read past the end.
    if (words.size() < at + (born ? 7 : 5))
        return boost::none;
    const auto device = unsigned_decimal(words[at]);
    const auto inode = unsigned_decimal(words[at + 1]);
    const auto size = unsigned_decimal(words[at + 2]);
    const auto seconds = signed_decimal(words[at + 3]);
    const auto nanoseconds = unsigned_decimal(words[at + 4]);
    // Nanoseconds must be below 1000000000. Mtime seconds may be negative; the other numbers may
    // not.
    if (!device || !inode || !size || !seconds || !nanoseconds || *nanoseconds >= 1000000000)
        return boost::none;
    file_identity_t id;
    id.device = static_cast<dev_t>(*device);
    id.inode = static_cast<ino_t>(*inode);
    id.size = *size;
    id.mtime_seconds = *seconds;
    id.mtime_nanoseconds = static_cast<long>(*nanoseconds);
    if (born) {
        const auto born_seconds = signed_decimal(words[at + 5]);
        const auto born_nanoseconds = unsigned_decimal(words[at + 6]);
        if (!born_seconds || !born_nanoseconds || *born_nanoseconds >= 1000000000)
            return boost::none;
        id.born_seconds = *born_seconds;
        id.born_nanoseconds = static_cast<long>(*born_nanoseconds);
    }
    return id;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type blank = line.find(' ', start);
        // npos minus start still takes the rest of the line, so the last word comes out too. "a
        // b" gives "a", "" and "b", and "" gives one empty word.
        words.push_back(line.substr(start, blank - start));
        if (blank == std::string::npos)
            return words;
        start = blank + 1;
    }
}

std::string line_of(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + w;
    return line;
}

} // namespace fileact
