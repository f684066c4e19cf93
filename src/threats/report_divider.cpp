#include "threats/report_divider.h"

#include <algorithm>

namespace report {

namespace {

const std::size_t none = std::string::npos;

// The first `pattern` at or after `from` in a text that does not change
// meanwhile. A place found stays the first one as long as the searches start
// at or before it, and a pattern not found stays absent, so each part of the
// text is searched once, however many blocks it holds.
class next_t {
public:
    explicit next_t(const char* pattern) : pattern_(pattern) {}

    std::size_t in(const std::string& text, std::size_t from) {
        if (!searched_ || (found_ != none && found_ < from)) {
            found_ = text.find(pattern_, from);
            searched_ = true;
        }
        return found_;
    }

private:
    const char* pattern_;
    bool searched_ = false;
    std::size_t found_ = none;
};

} // namespace

std::string divider_t::whole_lines_t::input(const std::string& chunk) {
    // The buffer holds no line feed, so the search starts at the new text.
    std::size_t search = buffer_.size();
    buffer_ += chunk;
    std::string out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = buffer_.find('\n', search)) != std::string::npos; start = search = nl + 1) {
        std::size_t from = start;
        if (buffer_[from] == '[') {
            // Only this line is searched: a line without its ']' must not
            // send the search through every line after it.
            const auto line_end = buffer_.begin() + static_cast<std::ptrdiff_t>(nl);
            const auto close = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(from), line_end, ']');
            if (close != line_end)
                from = static_cast<std::size_t>(close - buffer_.begin()) + 1;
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
    // The blocks are cut at offsets and the text before the last cut is
    // dropped once, at the end: dropping it per block would move what
    // follows once for every block of the chunk.
    std::size_t start = 0;
    next_t object("\n/"), empty("\n\n");
    for (;;) {
        // The block starts at a line start, so a leading line feed is an empty
        // first line that ends it. Otherwise the earlier of the two boundaries
        // ends it: whichever kind came first, however the text was cut.
        std::size_t end = none;
        if (start < block_.size() && block_[start] == '\n') {
            end = start + 1;
        } else {
            const std::size_t object_at = object.in(block_, from);
            const std::size_t empty_at = empty.in(block_, from);
            if (object_at != none)
                end = object_at + 1;
            if (empty_at != none && empty_at + 2 < end)
                end = empty_at + 2;
            if (end == none)
                break;
        }
        blocks.push_back(block_.substr(start, end - start));
        start = from = end;
    }
    block_.erase(0, start);
    return blocks;
}

} // namespace report
