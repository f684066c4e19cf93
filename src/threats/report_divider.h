#pragma once
// Cuts the daemon's report output, as it arrives in chunks, into whole
// lines and into one block of lines per scanned object.
#include <string>
#include <vector>

namespace report {

class divider_t {
public:
    class whole_lines_t {
    public:
        // The report lines the chunk completes, concatenated, each with its
        // line feed and without a leading daemon tag ("[...]"). Only lines
        // that then start with '/', '>' or are empty are kept.
        std::string input(const std::string& chunk);

    private:
        // The incomplete last line.
        std::string buffer_;
    };

    // The object blocks the chunk completes, in order: a block ends before a
    // line that starts with '/' or after an empty line.
    std::vector<std::string> input(const std::string& chunk);

private:
    whole_lines_t lines_;
    // The block still being received.
    std::string block_;
};

} // namespace report
