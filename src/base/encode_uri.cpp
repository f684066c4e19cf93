#include "base/encode_uri.h"

#include <cstdlib>

#include <boost/algorithm/string/predicate.hpp>

#include "base/current_env.h"

namespace pel {

namespace {

// Each "%" and the (up to) two characters after it become the character of
// that hexadecimal code, read as strtol reads it; a code of 0 removes them.
// The search goes on one past the replaced position, so a decoded "%" is
// never decoded again.
void decode_percent_escapes(std::string& s) {
    std::string::size_type pos = s.find('%');
    while (pos != std::string::npos) {
        const std::string digits = s.substr(pos + 1, 2);
        const long code = std::strtol(digits.c_str(), nullptr, 16);
        if (code == 0)
            s.erase(pos, 3);
        else
            s.replace(pos, 3, 1, static_cast<char>(code));
        pos = s.find('%', pos + 1);
    }
}

} // namespace

std::string encode_uri(const std::string& text) {
    // Nothing is trimmed: a blank, a tab or a line break at either end is
    // part of the name, and a file "doc.pdf " is another than "doc.pdf".
    std::string s = text;
    if (s.find("file:///") != std::string::npos)
        decode_percent_escapes(s);
    if (boost::algorithm::starts_with(s, "file:///"))
        return s.substr(7);
    if (boost::algorithm::starts_with(s, "x-nautilus-desktop:///")) {
        if (s.find("computer") != std::string::npos)
            return "/";
        if (s.find("home") != std::string::npos)
            return pel_utils::get_cur_env().home;
    }
    return s;
}

} // namespace pel
