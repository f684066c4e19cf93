#pragma once
// The base of every configuration class: the class keeps its settings as
// typed members; a back end (an INI file, possibly under the agent layer)
// keeps the file.
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "conf/agent_app_id.h"
#include "conf/conf_map_if.h"

namespace pel {

class conf_keys_t;
class conf_store_t;

class common_conf_t {
public:
    typedef std::map<std::string, std::string> agent_params_t;

    common_conf_t() = default;
    // A copy holds the same values in a back end of its own: storing the one
    // leaves the other as it was.
    common_conf_t(const common_conf_t& other);
    common_conf_t& operator=(const common_conf_t& other);
    virtual ~common_conf_t();

    // Copy every key from the back end into the members.
    virtual void read_values(const conf_map_if& map) = 0;
    // Copy the members into the back end.
    virtual void write_values(conf_map_if& map) = 0;
    // Puts the agent layer over the current back end and reads the members again.
    virtual void do_add_agent(const pel_agent::agent_app_id_t& id, const std::string& section, agent_params_t params);
    // The number on the "#version:" line of this class's files.
    virtual int get_version() const = 0;

    // Loads the user's INI file at path, its values as they are written.
    // Throws pel_error_t "init_config(): ..."; when the file cannot be read
    // the previous back end stays in place.
    void init_config(const std::string& path);
    // The same for a packaged file, written for every user: the user
    // patterns in its values ("$HOME") are replaced by the user's values.
    void init_packaged_config(const std::string& path);
    // Whether the file starts with this class's "#version:" line. Never throws.
    bool check_version(const std::string& path) const;
    // Writes the members into the back end and saves it to path.
    void store_config(const std::string& path, bool from_agent);
    // Writes the members into the back end and makes its file at path ready
    // in `store`: nothing changes on disk, or at the agent, before the store
    // is committed.
    void prepare_store(conf_store_t& store, const std::string& path, bool from_agent);
    // Refreshes the back end from its source and reads the members again.
    void update();
    // Installs the agent layer (once; it stays for the object's life).
    void add_agent(const pel_agent::agent_app_id_t& id, const std::string& section, const agent_params_t& params);
    // Central-protection mode was left: the values the agent gave stay and
    // are the user's own from now on (conf_agent_t::release). Nothing
    // without an agent layer. Throws when the layer's record of the agent's
    // keys cannot be rewritten.
    void release_agent_keys();
    // The agent sends its values anew: a refused value it sends again is
    // said again (conf_agent_t::sends_anew). Nothing without an agent layer.
    void agent_sends_anew();

    // The keys this configuration reads, each with its kind, and the
    // packaged values beneath the user's file: what the agent layer judges
    // the agent's values by.
    boost::shared_ptr<const conf_keys_t> keys() const;

protected:
    // Adds every key the class reads, with its kind; none by default.
    virtual void visit_kinds(conf_keys_t& keys) const;
    // The file the configuration stores to, beside which the agent layer
    // remembers which keys hold the agent's values; empty (the default),
    // nothing is remembered from one run to the next.
    virtual std::string stored_path() const;
    // Keeps a copy of the back end's values as the packaged ones: called
    // once the packaged file was read, before the user's is read over it.
    void keep_packaged();
    // The packaged values, or null when no packaged file was read.
    const conf_map_if* packaged() const { return packaged_.get(); }

    // Empty until init_config or add_agent installs one.
    boost::shared_ptr<conf_map_if> conf_map_;

private:
    void load(const std::string& path, bool packaged);

    boost::shared_ptr<const conf_map_if> packaged_;
};

} // namespace pel
