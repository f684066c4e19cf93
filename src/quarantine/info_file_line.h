#pragma once
// One line of an information file: a key, " = " and a value.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pel {

class info_file_line {
public:
    typedef std::vector<std::pair<std::string, std::string>> pairs_t;

    // A line as read from a file.
    explicit info_file_line(const std::string& raw);
    // A line to be written: the value formatted as the file holds it.
    info_file_line(const std::string& key, const std::string& value);
    info_file_line(const std::string& key, const char* value);
    info_file_line(const std::string& key, uint32_t value);
    info_file_line(const std::string& key, int64_t value);
    // Names joined by ", ".
    info_file_line(const std::string& key, const std::vector<std::string>& values);
    // Each pair as name, ":" and type; pairs joined by ", ".
    info_file_line(const std::string& key, const pairs_t& values);

    // The line with its line feed.
    std::string str() const;
    // The key and the value of the line. A line without any separator is
    // reported on standard error and gives an empty pair.
    std::pair<std::string, std::string> str_pair() const;

private:
    std::string line_;
};

} // namespace pel
