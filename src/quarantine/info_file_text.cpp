#include "quarantine/info_file_text.h"

#include <libintl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include "quarantine/info_file_line.h"

namespace pel {

namespace {

const char* const list_separators = " \t\n,;|";
const char* const encoded_suffix = "_encoded";
const char* const arrival_key = "arrival";
const char* const taken_by_root_key = "taken_by_root";

typedef info_file_values_t values_t;

std::string value_of(const values_t& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

[[noreturn]] void bad_number(const std::string& key, const std::string& value) {
    throw std::runtime_error(std::string(gettext("invalid number")) + " '" + key + " = " + value + "'");
}

int64_t signed_value(const values_t& values, const std::string& key) {
    const std::string value = value_of(values, key);
    if (value.empty())
        bad_number(key, value);
    errno = 0;
    char* end = nullptr;
    const long long n = strtoll(value.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        bad_number(key, value);
    return n;
}

uint32_t unsigned_value(const values_t& values, const std::string& key) {
    const std::string value = value_of(values, key);
    // strtoull would take "-1" as the largest value.
    if (value.empty() || value.find('-') != std::string::npos)
        bad_number(key, value);
    errno = 0;
    char* end = nullptr;
    const unsigned long long n = strtoull(value.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n > std::numeric_limits<uint32_t>::max())
        bad_number(key, value);
    return static_cast<uint32_t>(n);
}

// What the line rule gives back as it was written: no line feed, and no
// blank, tab or "=" at either end.
bool reads_back(const std::string& text) {
    const char* const edges = " \t=";
    return text.find('\n') == std::string::npos &&
           (text.empty() || (!std::strchr(edges, text.front()) && !std::strchr(edges, text.back())));
}

std::string percent_encode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '%' || c == ' ' || c == '=') {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// False for a text that no encoding made.
bool percent_decode(const std::string& text, std::string& out) {
    out.clear();
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
        if (low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// A path that would not read back as written (a file name may hold a line
// feed, or end in a blank) is written empty under its key, so that a reader
// that knows no more asks where the file goes instead of taking another
// path for it, and in full, percent-encoded, under the key followed by
// "_encoded". Every other path is written as it is.
std::string name_lines(const std::string& key, const std::string& name) {
    if (reads_back(name))
        return info_file_line(key, name).str();
    return info_file_line(key, "").str() + info_file_line(key + encoded_suffix, percent_encode(name)).str();
}

std::string name_value(const values_t& values, const std::string& key) {
    const auto encoded = values.find(key + encoded_suffix);
    if (encoded == values.end())
        return value_of(values, key);
    std::string name;
    if (percent_decode(encoded->second, name))
        return name;
    std::cerr << "EXCEPTION: parsing line '" << key << encoded_suffix << " = " << encoded->second
              << "' - bad encoding\n";
    return value_of(values, key);
}

// The items of a list line. An "=" at either end of an item is dropped, as
// the line rule drops it around a value: the first and the last item of a
// list stand there when it is written again, so an item kept with such an
// "=" would not read back as it was read.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type pos = 0;
    while ((pos = text.find_first_not_of(list_separators, pos)) != std::string::npos) {
        const std::string::size_type end = text.find_first_of(list_separators, pos);
        std::string item = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        const std::string::size_type first = item.find_first_not_of('=');
        if (first != std::string::npos)
            out.push_back(item.substr(first, item.find_last_not_of('=') - first + 1));
        pos = end;
    }
    return out;
}

} // namespace

std::string escape_report(const std::string& report) {
    std::string out;
    out.reserve(report.size());
    for (const char c : report) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string unescape_report(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n' && (i == 0 || text[i - 1] != '\\')) {
            lines += '\n';
            ++i;
        } else {
            lines += text[i];
        }
    }
    std::string out;
    out.reserve(lines.size());
    for (std::string::size_type i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (lines[i] == '\\' && i + 1 < lines.size() && lines[i + 1] == '\\')
            ++i;
    }
    return out;
}

std::string make_info_file_text(const qu_file_t::qu_file_status_t& s) {
    std::string text;
    text += info_file_line("time", s.time).str();
    text += name_lines("quarantine_name", s.quarantine_name);
    text += name_lines("original_name", s.original_name);
    text += info_file_line("mode", s.mode).str();
    text += info_file_line("uid", s.uid).str();
    text += info_file_line("gid", s.gid).str();
    text += info_file_line("virus_list", s.virus_list).str();
    text += info_file_line("ext_virus_list", s.ext_virus_list).str();
    text += info_file_line("process", s.process).str();
    text += info_file_line("p_uid", s.p_uid).str();
    text += info_file_line("p_gid", s.p_gid).str();
    text += info_file_line("type", s.type).str();
    text += info_file_line("state", s.state).str();
    text += info_file_line("report", escape_report(s.report)).str();
    // After the fourteen lines every reader knows, and only where known:
    // a reader that knows no more passes the line by.
    if (s.arrival != 0)
        text += info_file_line(arrival_key, s.arrival).str();
    // Beyond the fourteen lines, and only where it holds: every other entry
    // keeps the form the other programs of the suite write and read.
    if (s.taken_by_root)
        text += info_file_line(taken_by_root_key, "1").str();
    return text;
}

info_file_values_t info_file_values(const std::string& text) {
    info_file_values_t values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r\n\v\f") == std::string::npos)
            continue;
        const auto pair = info_file_line(line).str_pair();
        if (!pair.first.empty())
            values[pair.first] = pair.second;
    }
    return values;
}

void read_info_file_text(const std::string& text, qu_file_t::qu_file_status_t& s) {
    const values_t values = info_file_values(text);
    s.read_in_part = true;
    s.date_unknown = false;
    s.arrival = 0;
    s.taken_by_root = false;
    // A date that cannot be read leaves the entry of no known date, and the
    // reading goes on: the state, the names and the report that follow are
    // what the person needs to see and restore the entry. The first such
    // error is thrown once everything else is read.
    std::string bad_date;
    const auto read_date = [&](const std::string& key, int64_t& date) {
        try {
            date = signed_value(values, key);
        } catch (const std::runtime_error& e) {
            s.date_unknown = true;
            date = 0;
            if (bad_date.empty())
                bad_date = e.what();
        }
    };
    read_date("time", s.time);
    // The order matters: a bad number here stops the reading and leaves
    // what follows at its defaults.
    s.quarantine_name = name_value(values, "quarantine_name");
    s.original_name = name_value(values, "original_name");
    s.mode = unsigned_value(values, "mode");
    s.uid = unsigned_value(values, "uid");
    s.gid = unsigned_value(values, "gid");
    s.process = value_of(values, "process");
    s.p_uid = unsigned_value(values, "p_uid");
    s.p_gid = unsigned_value(values, "p_gid");
    s.type = value_of(values, "type");
    s.state = value_of(values, "state");
    s.report = unescape_report(value_of(values, "report"));
    s.virus_list = tokens(value_of(values, "virus_list"));
    s.ext_virus_list.clear();
    for (const auto& token : tokens(value_of(values, "ext_virus_list"))) {
        const std::string::size_type colon = token.find(':');
        if (colon == std::string::npos)
            s.ext_virus_list.emplace_back(token, std::string());
        else
            s.ext_virus_list.emplace_back(token.substr(0, colon), token.substr(colon + 1));
    }
    // Last: information without them keeps every field above as read; a
    // record that stopped at a bad number never has the mark of root's
    // taking. An arrival is not needed (older versions and other programs
    // write none), but one written must be read.
    if (values.count(arrival_key))
        read_date(arrival_key, s.arrival);
    s.taken_by_root = value_of(values, taken_by_root_key) == "1";
    if (!bad_date.empty())
        throw std::runtime_error(bad_date);
    s.read_in_part = false;
}

} // namespace pel
