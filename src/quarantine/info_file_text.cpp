#include "quarantine/info_file_text.h"

#include <libintl.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include "quarantine/info_file_line.h"

namespace pel {

namespace {

const char* const list_separators = " \t\n,;|";

typedef std::map<std::string, std::string> values_t;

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

std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type pos = 0;
    while ((pos = text.find_first_not_of(list_separators, pos)) != std::string::npos) {
        const std::string::size_type end = text.find_first_of(list_separators, pos);
        out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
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
    text += info_file_line("quarantine_name", s.quarantine_name).str();
    text += info_file_line("original_name", s.original_name).str();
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
    return text;
}

void read_info_file_text(const std::string& text, qu_file_t::qu_file_status_t& s) {
    values_t values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r\n\v\f") == std::string::npos)
            continue;
        const auto pair = info_file_line(line).str_pair();
        if (!pair.first.empty())
            values[pair.first] = pair.second;
    }
    // The order matters: a bad number stops here and leaves what follows at
    // its defaults.
    s.time = signed_value(values, "time");
    s.quarantine_name = value_of(values, "quarantine_name");
    s.original_name = value_of(values, "original_name");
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
}

} // namespace pel
