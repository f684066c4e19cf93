/*
 * Builds information-file lines from a key and a value of several types, and splits a read line
 * back into key and value. Writing always puts the key, " = " and the value; reading cuts the key
 * at the first blank, tab or "=" and trims those, with line feeds, around the value.
 */
#include "quarantine/info_file_line.h"

#include <iostream>
#include <stdexcept>

#include "base/text_utils.h"

namespace pel {

namespace {

const char* const separators = "= \t";
const char* const trailing = "= \t\n";

std::string join(const std::vector<std::string>& items) { return pel_utils::to_str(items, ", "); }

std::pair<std::string, std::string> split(const std::string& line) {
    const std::string::size_type key_end = line.find_first_of(separators);
    if (key_end == std::string::npos)
        throw std::runtime_error("no separator");
    const std::string::size_type value_begin = line.find_first_not_of(separators, key_end);
    // A trailing "=" is dropped too: "k = v=\n" gives key k and value v, and "k = " gives an empty
    // value.
    const std::string::size_type value_last = line.find_last_not_of(trailing);
    std::string value;
    if (value_begin != std::string::npos && value_last != std::string::npos && value_last >= value_begin)
        value = line.substr(value_begin, value_last - value_begin + 1);
    return std::make_pair(line.substr(0, key_end), value);
}

} // namespace

info_file_line::info_file_line(const std::string& raw) : line_(raw) {}

info_file_line::info_file_line(const std::string& key, const std::string& value) : line_(key + " = " + value + "\n") {}

info_file_line::info_file_line(const std::string& key, const char* value) : info_file_line(key, std::string(value)) {}

info_file_line::info_file_line(const std::string& key, uint32_t value) : info_file_line(key, std::to_string(value)) {}

info_file_line::info_file_line(const std::string& key, int64_t value) : info_file_line(key, std::to_string(value)) {}

info_file_line::info_file_line(const std::string& key, const std::vector<std::string>& values)
    : info_file_line(key, join(values)) {}

// Pairs {a,b} and {c,d} give "key = a:b, c:d".
info_file_line::info_file_line(const std::string& key, const pairs_t& values) {
    std::vector<std::string> items;
    items.reserve(values.size());
    for (const auto& pair : values)
        items.push_back(pair.first + ":" + pair.second);
    *this = info_file_line(key, join(items));
}

// Lines built from a key already end in a line feed; a raw line without one gets it here.
std::string info_file_line::str() const {
    if (!line_.empty() && line_.back() == '\n')
        return line_;
    return line_ + "\n";
}

std::pair<std::string, std::string> info_file_line::str_pair() const {
    try {
        return split(line_);
    } catch (const std::exception& e) {
        // The empty key lets callers skip the line, as info_file_values does.
        std::cerr << "EXCEPTION: parsing line '" << line_ << "' - " << e.what() << '\n';
        return std::pair<std::string, std::string>();
    }
}

} // namespace pel
