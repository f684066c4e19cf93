/*
 * Turns a raw report line into an entry_t. The daemon's process tag is stripped, the ending phrase
 * is located, and the text around the phrase is split into depth, path and trailing detail.
 */
#include "kavexdc/parser/entry.h"

#include "kavexdc/parser/report_endings.h"

namespace kavex {
namespace parser {

std::string clear_kavexd_pid(const std::string& line) {
    if (line.empty() || line[0] != '[')
        return line;
    const std::size_t close = line.find(']');
    if (close == std::string::npos)
        return line;
    const std::size_t start = line.find_first_not_of(' ', close + 1);
    if (start == std::string::npos)
        return std::string();
    return line.substr(start);
}

boost::optional<entry_t> parse_line(const std::string& line) {
    const std::string s = clear_kavexd_pid(line);
    const boost::optional<found_ending_t> found = find_entry(s);
    if (!found || found->row->type == entry_ok)
        return boost::none;

    // The ending starts with a blank, so the '>' run always ends before it.
    const std::size_t level = s.find_first_not_of('>');
    const std::size_t pos = found->position;
    const std::string& ending = found->row->ending;
    // For ">>/a.zip/b infected with V" the level is 2, the path is "/a.zip/b" and the rest is "V".
    return entry_t(level, s.substr(level, pos - level), found->row->type, get_global_type(found->row->type),
                   s.substr(pos + ending.size()));
}

bool is_about(const entry_t& entry, const std::string& object) {
    if (object.empty())
        return false;
    if (entry.path == object)
        return true;
    // A prefix counts only at a '/' boundary: "/a/b" is about "/a", but "/ab" is not. An object
    // that already ends in '/' needs no further check.
    return entry.path.size() > object.size() && entry.path.compare(0, object.size(), object) == 0 &&
           (object.back() == '/' || entry.path[object.size()] == '/');
}

} // namespace parser
} // namespace kavex
