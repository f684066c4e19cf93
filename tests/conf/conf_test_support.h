#pragma once
// Shared fixtures of the configuration tests: temporary directories, file
// utilities, a log recorder and a stand-in for the agent client.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

#include "conf/agent_client_if.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "log/logger.h"
#include "log/pel_log.h"

namespace conf_test {

// A new private directory, removed with its contents when the test program ends.
inline std::string temp_dir() {
    static std::vector<std::unique_ptr<temp_dir_t>> made;
    made.emplace_back(new temp_dir_t);
    return made.back()->path();
}

inline mode_t file_mode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Number of entries of a directory, "." and ".." aside.
inline int entries(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            ++n;
    closedir(d);
    return n;
}

// Records every log line of the global logger while it lives, at the level
// given; restores the level afterwards.
class log_recorder_t {
public:
    explicit log_recorder_t(unsigned long level = 7) : old_level_(pel::logger.level) {
        pel::logger.level = level;
        connection_ = pel::logger.signal.connect([this](const unsigned long& priority, const std::string& text) {
            lines.push_back(std::make_pair(priority, text));
        });
    }
    ~log_recorder_t() {
        connection_.disconnect();
        pel::logger.level = old_level_;
    }

    bool has(unsigned long priority, const std::string& text) const {
        for (const auto& l : lines)
            if (l.first == priority && l.second == text)
                return true;
        return false;
    }
    bool any_contains(const std::string& text) const {
        for (const auto& l : lines)
            if (l.second.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::pair<unsigned long, std::string>> lines;

private:
    unsigned long old_level_;
    boost::signals2::connection connection_;
};

// The agent client as the configuration code sees it, scripted by the test.
class agent_double_t : public pel::agent_client_if {
public:
    bool get_es_mode() const override { return es_mode; }
    const pel_rights::rights_t& get_rights() const override { return rights; }

    boost::shared_ptr<params_t> get_config(const pel_agent::agent_app_id_t& app) override {
        asked.push_back(app.name);
        if (fail_requests)
            throw std::runtime_error("agent unreachable");
        return boost::shared_ptr<params_t>(new params_t(config));
    }

    void set_config(const pel_agent::agent_app_id_t& app, const params_t& params) override {
        if (fail_requests)
            throw std::runtime_error("agent unreachable");
        sent.push_back(std::make_pair(app.name, params));
    }

    bool es_mode = false;
    bool fail_requests = false;
    pel_rights::rights_t rights;
    params_t config;
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, params_t>> sent;
};

// Installs a double as the program's agent client for one test.
class installed_agent_t {
public:
    installed_agent_t() {
        pel::set_agent_client_source([this]() -> pel::agent_client_if& { return agent; });
    }
    ~installed_agent_t() { pel::set_agent_client_source(pel::agent_client_source_t()); }

    agent_double_t agent;
};

} // namespace conf_test
