/*
 * The base of the typed settings classes: members are read from and written to a conf_map_if back
 * end that the object owns. Loading puts a conf_file_t in place; add_agent stacks a conf_agent_t
 * over whatever back end is there. Copies clone the back end so objects never share one, while the
 * packaged snapshot taken by keep_packaged is shared, read-only, and feeds keys().
 */
#include "conf/common_conf.h"

#include <libintl.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/pel_error.h"
#include "conf/conf_agent.h"
#include "conf/conf_file.h"
#include "conf/conf_keys.h"
#include "log/pel_log.h"

namespace pel {

// A null back end stays null; the const packaged snapshot is shared rather than cloned.
common_conf_t::common_conf_t(const common_conf_t& other)
    : conf_map_(other.conf_map_ ? other.conf_map_->clone() : boost::shared_ptr<conf_map_if>()),
      packaged_(other.packaged_) {}

common_conf_t& common_conf_t::operator=(const common_conf_t& other) {
    // Guards self-assignment, which would otherwise clone the object's own back end.
    if (this != &other) {
        conf_map_ = other.conf_map_ ? other.conf_map_->clone() : boost::shared_ptr<conf_map_if>();
        packaged_ = other.packaged_;
    }
    return *this;
}

common_conf_t::~common_conf_t() {}

void common_conf_t::init_config(const std::string& path) { load(path, false); }

void common_conf_t::init_packaged_config(const std::string& path) { load(path, true); }

void common_conf_t::load(const std::string& path, bool packaged) {
    try {
        // If the conf_file_t constructor throws, the old back end stays; a throw from read_values
        // comes after the new one is in place.
        conf_map_ = boost::shared_ptr<conf_map_if>(
            new conf_file_t(path, packaged ? conf_file_t::patterns_t::expanded : conf_file_t::patterns_t::kept));
        read_values(*conf_map_);
    } catch (const std::exception& e) {
        // Any std::exception is rewrapped with the "init_config(): " prefix, for packaged files
        // too.
        throw pel_error_t("", std::string("init_config") + "(): " + e.what());
    }
}

bool common_conf_t::check_version(const std::string& path) const {
    std::ifstream in(path.c_str());
    if (!in) {
        const int err = errno;
        PEL_LOG(LOG_INFO, gettext("cannot open") << " " << path << " - " << std::strerror(err));
        return false;
    }
    std::string word;
    int version = -1;
    in >> word;
    // Example: "#version: 3" with get_version() 3 gives true; "#version:3" reads as one word and
    // gives false; a missing number leaves -1.
    if (!(in >> version))
        version = -1;
    if (word != "#version:")
        return false;
    PEL_LOG(LOG_DEBUG, "config:" << path << ", " << word << ", VERSION:" << version);
    return version == get_version();
}

void common_conf_t::store_config(const std::string& path, bool from_agent) {
    // Needs a back end already installed; the same holds for prepare_store and update.
    write_values(*conf_map_);
    conf_map_->save(path, from_agent, get_version());
}

void common_conf_t::prepare_store(conf_store_t& store, const std::string& path, bool from_agent) {
    write_values(*conf_map_);
    conf_map_->prepare_save(store, path, from_agent, get_version());
}

void common_conf_t::update() {
    conf_map_->update();
    read_values(*conf_map_);
}

void common_conf_t::add_agent(const pel_agent::agent_app_id_t& id, const std::string& section,
                              const agent_params_t& params) {
    do_add_agent(id, section, params);
}

void common_conf_t::do_add_agent(const pel_agent::agent_app_id_t& id, const std::string& section,
                                 agent_params_t params) {
    // The current back end becomes the layer's lower one; each call puts a new layer on top.
    // read_values runs again so the members show the agent's defaults.
    conf_map_ = boost::shared_ptr<conf_map_if>(new conf_agent_t(id, conf_map_, section, params, keys(), stored_path()));
    read_values(*conf_map_);
}

void common_conf_t::release_agent_keys() {
    // Only the topmost back end is checked for an agent layer.
    if (conf_agent_t* layer = dynamic_cast<conf_agent_t*>(conf_map_.get()))
        layer->release();
}

void common_conf_t::agent_sends_anew() {
    if (conf_agent_t* layer = dynamic_cast<conf_agent_t*>(conf_map_.get()))
        layer->sends_anew();
}

boost::shared_ptr<const conf_keys_t> common_conf_t::keys() const {
    // Built fresh at each call from the subclass's visit_kinds and the packaged snapshot, which
    // may be null.
    boost::shared_ptr<conf_keys_t> keys(new conf_keys_t);
    visit_kinds(*keys);
    keys->set_packaged(packaged_);
    return keys;
}

void common_conf_t::visit_kinds(conf_keys_t&) const {}

std::string common_conf_t::stored_path() const { return std::string(); }

void common_conf_t::keep_packaged() {
    // A copy: the back end read may stay the object's own and be written to.
    if (conf_map_)
        packaged_ = conf_map_->clone();
}

} // namespace pel
