#include "threats/report_divider.h"

namespace report {

std::string divider_t::whole_lines_t::input(const std::string& chunk) {
    // The buffer holds no line feed, so the search starts at the new text.
    std::size_t search = buffer_.size();
    buffer_ += chunk;
    std::string out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = buffer_.find('\n', search)) != std::string::npos; start = search = nl + 1) {
        std::size_t from = start;
        if (buffer_[from] == '[') {
            const std::size_t close = buffer_.find(']', from);
            if (close < nl)
                from = close + 1;
        }
        const char first = buffer_[from];
        if (first == '/' || first == '>' || first == '\n')
            out.append(buffer_, from, nl + 1 - from);
    }
    buffer_.erase(0, start);
    return out;
}

std::vector<std::string> divider_t::input(const std::string& chunk) {
    std::vector<std::string> blocks;
    const std::string lines = lines_.input(chunk);
    if (lines.empty())
        return blocks;
    const std::size_t old_length = block_.size();
    block_ += lines;
    // Only the joint with the new text can hold a new boundary at first.
    std::size_t from = old_length < 3 ? 0 : old_length - 2;
    for (;;) {
        // The block starts at a line start, so a leading line feed is an empty
        // first line that ends it. Otherwise the earlier of the two boundaries
        // ends it: whichever kind came first, however the text was cut.
        std::size_t end = std::string::npos;
        if (!block_.empty() && block_[0] == '\n') {
            end = 1;
        } else {
            const std::size_t object = block_.find("\n/", from);
            const std::size_t empty = block_.find("\n\n", from);
            if (object != std::string::npos)
                end = object + 1;
            if (empty != std::string::npos && empty + 2 < end)
                end = empty + 2;
            if (end == std::string::npos)
                break;
        }
        blocks.push_back(block_.substr(0, end));
        block_.erase(0, end);
        from = 0;
    }
    return blocks;
}

} // namespace report
