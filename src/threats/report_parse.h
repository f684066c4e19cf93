#pragma once
// Reading blocks of the daemon's report text into typed entries.
#include <stdexcept>
#include <string>
#include <vector>

#include "threats/report_entry.h"

namespace report {

// A report line in which no known phrase occurs.
class invalid_line : public std::runtime_error {
public:
    explicit invalid_line(const std::string& line) : std::runtime_error("invalid line:'" + line + "'"), line_(line) {}
    const std::string& line() const { return line_; }

private:
    std::string line_;
};

// One line; throws invalid_line.
entry_t parse_report_line(const std::string& line);

// Appends the entries of one block of report text, up to its first empty
// line. Lines about the same object as the entry before them are merged into
// it; lines without a known phrase are reported on standard error and
// skipped.
void parse_report(std::vector<entry_t>& entries, const std::string& block);

} // namespace report
