#include "conf/conf_file.h"

#include <libintl.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/pel_error.h"
#include "base/current_env.h"
#include "conf/conf_log_mask.h"
#include "conf/conf_store.h"
#include "log/pel_log.h"

namespace pel {

namespace {

std::string trim(const std::string& text) { return conf_opt_value_t::trim(text, conf_opt_value_t::blanks); }

// A value's text as the file holds it. A reader that replaces the user
// patterns ("$HOME") does so in a line's text before the list grammar
// splits it (the packaged files are read so, and so did earlier releases
// read every file), so a value that holds a pattern itself (read from a
// line where quotes split it, such as $HO"ME", or typed in a setting)
// would come back to it as the user's value. An empty pair of quotes after
// the "$" breaks the pattern in the line; the list grammar drops the pair
// wherever it stands. The items are written as they are: a list of paths
// keeps a name that begins or ends in a blank.
std::string line_text(const conf_opt_value_t& value) {
    std::string text = conf_opt_value_t::get_string_from_vector(value.get_vector());
    for (const char* pattern : pel_utils::user_patterns) {
        for (std::string::size_type at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
            text.insert(at + 1, "\"\"");
    }
    return text;
}

} // namespace

conf_file_t::conf_file_t(patterns_t patterns) : patterns_(patterns) {}

conf_file_t::conf_file_t(const std::string& path, patterns_t patterns) : patterns_(patterns) {
    load_file(path);
    path_ = path;
}

void conf_file_t::load_file(const std::string& path) {
    std::ifstream in(path.c_str());
    if (!in) {
        const int err = errno;
        throw pel_error_t("", gettext("Failed to open file:") + path, err);
    }
    load_from_stream(in, path);
}

void conf_file_t::load_from_stream(std::istream& in, const std::string& name) {
    source_ = name;
    const std::ios::iostate old_exceptions = in.exceptions();
    try {
        // A read error (a directory, an I/O error) must not pass for the end
        // of a short file.
        in.exceptions(std::ios::badbit);
        std::string section;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#' || line[0] == ';')
                continue;
            if (line[0] == '[') {
                const std::string::size_type close = line.find(']');
                section = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
                continue;
            }
            PEL_LOG(LOG_DEBUG, "section: " << section);
            std::string key;
            std::string value;
            const std::string::size_type eq = line.find('=');
            if (eq == std::string::npos) {
                key = value = trim(line);
            } else {
                key = trim(line.substr(0, eq));
                value = trim(line.substr(eq + 1));
            }
            if (patterns_ == patterns_t::expanded)
                value = pel_utils::replace_patterns(value);
            PEL_LOG(LOG_DEBUG, key << " = " << loggable_conf_value(key, value));
            storage_[section + "/" + key] = conf_opt_value_t(value);
        }
    } catch (const std::exception& e) {
        in.exceptions(old_exceptions);
        throw std::logic_error("Error while parsing config " + name + " - " + e.what());
    }
    in.exceptions(old_exceptions);
}

void conf_file_t::save_to_stream(std::ostream& out, const std::string& /*name*/) const {
    typedef std::vector<std::pair<std::string, std::string>> lines_t;
    std::map<std::string, lines_t> sections;
    for (const auto& entry : storage_) {
        const std::string::size_type slash = entry.first.find('/');
        std::string section;
        std::string key = entry.first;
        if (slash != std::string::npos) {
            section = entry.first.substr(0, slash);
            key = entry.first.substr(slash + 1);
        }
        const std::string value = line_text(entry.second);
        PEL_LOG(LOG_DEBUG, "[" << section << "] " << key << " = " << loggable_conf_value(key, value));
        sections[section].push_back(std::make_pair(key, value));
    }
    for (const auto& section : sections) {
        if (!section.first.empty()) {
            out << "[" << section.first << "]\n";
            PEL_LOG(LOG_DEBUG, "[" << section.first << "]");
        }
        for (const auto& line : section.second) {
            out << line.first << " = " << line.second << "\n";
            PEL_LOG(LOG_DEBUG, line.first << " = " << loggable_conf_value(line.first, line.second));
        }
    }
}

std::string conf_file_t::get_source() const { return source_; }

conf_opt_value_t conf_file_t::do_get_value(const std::string& path, const conf_opt_value_t& def) const {
    const storage_t::const_iterator found = storage_.find(path);
    if (found != storage_.end())
        return found->second;
    PEL_LOG(LOG_INFO, path << " " << gettext("is skipped"));
    return def;
}

void conf_file_t::do_set_value(const std::string& path, const conf_opt_value_t& value) { storage_[path] = value; }

void conf_file_t::update() {
    if (path_.empty())
        throw pel_error_t("", "empty original config file");
    load_file(path_);
}

boost::shared_ptr<conf_map_if> conf_file_t::clone() const {
    return boost::shared_ptr<conf_map_if>(new conf_file_t(*this));
}

void conf_file_t::prepare_save(conf_store_t& store, const std::string& path, bool /*from_agent*/, int version) const {
    std::ostringstream content;
    content << "#version: " << version << "\n";
    save_to_stream(content, path);
    store.add_file(path, content.str());
}

} // namespace pel
