#pragma once
// Settings files stored as one. Each file's new text is written aside and,
// in central-protection mode, the agent is handed the parameters it keeps;
// only once every file is ready and the agent has taken every request are
// the files put in place. A store that fails before that changes no file.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conf/agent_app_id.h"
#include "conf/agent_client_if.h"

namespace pel_utils {
class file_aside_t;
}

namespace pel {

class conf_store_t {
public:
    conf_store_t();
    ~conf_store_t();
    conf_store_t(const conf_store_t&) = delete;
    conf_store_t& operator=(const conf_store_t&) = delete;

    // Writes `content` beside `path` (mode 0600, since these files may hold
    // proxy passwords). Throws pel_error_t "Failed to open config file for
    // saving:<path>" with the errno; nothing is then left behind.
    void add_file(const std::string& path, const std::string& content);
    // Parameters ("Section/key" to value text) the agent is to store for one
    // application before any file is put in place. The identity must
    // outlive the store.
    void add_agent_request(const pel_agent::agent_app_id_t& id, const agent_client_if::params_t& params);

    // Run once every file is in place, in the order added: what keeps
    // track of what the files hold learns it only then.
    void on_commit(const std::function<void()>& done);

    // The agent's requests in the order added, then every file into its
    // place (a file added twice is put in place twice, in order). The first
    // failure is thrown: a refused request puts no file in place, and the
    // files not yet in place stay as they were.
    void commit();

private:
    std::vector<std::unique_ptr<pel_utils::file_aside_t>> files_;
    std::vector<std::pair<const pel_agent::agent_app_id_t*, agent_client_if::params_t>> requests_;
    std::vector<std::function<void()>> done_;
};

} // namespace pel
