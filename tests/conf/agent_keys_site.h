#pragma once
// One of the two settings files under the agent's layer, as start-up sets it
// up, and the lines a stored file holds: what the tests of the agent's keys
// share.
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "conf/agent_app_id.h"
#include "conf/agent_keys_file.h"
#include "conf_test_support.h"

namespace conf_test {

typedef std::map<std::string, std::string> lines_t;

// The "Key = value" lines of a settings file, by "Section/Key" ("/Key"
// outside any section).
inline lines_t file_lines(const std::string& path) {
    lines_t lines;
    std::istringstream in(read_text(path));
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const std::string::size_type eq = line.find(" = ");
        if (eq == std::string::npos) {
            const std::string::size_type bare = line.find(" =");
            lines[section + "/" + line.substr(0, bare)] = "";
        } else {
            lines[section + "/" + line.substr(0, eq)] = line.substr(eq + 3);
        }
    }
    return lines;
}

// One of the two files under the agent's layer, as start-up sets it up.
template <class Conf>
struct site_t {
    site_t(const pel_agent::agent_app_id_t& id, const std::string& section, const std::string& name,
           const std::string& version_line, const std::string& own_key)
        : path(temp_dir() + "/" + name), section(section), id(id), own_key(own_key) {
        write_text(path, version_line);
        start();
    }
    // The configuration as a start of the program reads it from the file.
    void start() {
        conf.reset(new Conf);
        conf->init_config(path);
        conf->add_agent(id, section, {{section + "/" + own_key, ""}});
    }
    // The agent's values, then the store that follows them.
    void take(installed_agent_t& installed, const lines_t& sent) {
        installed.agent.config.clear();
        for (const auto& v : sent)
            installed.agent.config[section + "/" + v.first] = v.second;
        conf->update();
        conf->store_config(true);
    }
    // The keys the program remembers holding from the agent.
    std::set<std::string> remembered() const {
        std::set<std::string> keys;
        std::istringstream in(read_text(pel::agent_keys_file_t::path_beside(path)));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                keys.insert(line);
        return keys;
    }
    std::string path;
    std::string section;
    const pel_agent::agent_app_id_t& id;
    std::string own_key;
    std::unique_ptr<Conf> conf;
};

} // namespace conf_test
