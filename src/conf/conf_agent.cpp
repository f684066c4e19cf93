#include "conf/conf_agent.h"

#include <libintl.h>

#include "conf/agent_client_if.h"
#include "conf/conf_log_mask.h"
#include "conf/conf_store.h"
#include "log/pel_log.h"

namespace pel {

conf_agent_t::conf_agent_t(const pel_agent::agent_app_id_t& id, boost::shared_ptr<conf_map_if> below,
                           const std::string& section, params_t defaults)
    : section_(section), id_(id) {
    for (const auto& param : defaults) {
        PEL_LOG(LOG_DEBUG, gettext("Config line from agent") << gettext("(default)") << ":'" << param.first << "'='"
                                                             << loggable_conf_value(param.first, param.second) << "'");
        add_param(param.first, param.second);
    }
    below_ = below;
}

void conf_agent_t::add_param(const std::string& name, const std::string& value) {
    const std::string prefix = section_ + "/";
    if (!section_.empty() && name.compare(0, prefix.size(), prefix) == 0)
        storage_[name.substr(section_.size())] = conf_opt_value_t(value);
    else
        storage_[name] = conf_opt_value_t(value);
}

const conf_map_if::storage_t& conf_agent_t::get_storage() const { return below_->get_storage(); }

std::string conf_agent_t::get_source() const { return below_->get_source(); }

conf_opt_value_t conf_agent_t::do_get_value(const std::string& path, const conf_opt_value_t& def) const {
    return below_->do_get_value(path, def);
}

void conf_agent_t::do_set_value(const std::string& path, const conf_opt_value_t& value) {
    const storage_t::iterator own = storage_.find(path);
    if (own != storage_.end())
        own->second = value;
    below_->do_set_value(path, value);
}

void conf_agent_t::update() {
    agent_client_if& agent = agent_client();
    if (!agent.get_es_mode())
        return;
    const boost::shared_ptr<params_t> received = agent.get_config(id_);
    // A parameter the agent no longer sends ends empty, not at its default.
    for (auto& param : storage_)
        param.second = conf_opt_value_t();
    if (received) {
        for (const auto& param : *received) {
            PEL_LOG(LOG_DEBUG, gettext("Config line from agent")
                                   << ":'" << param.first << "'='" << loggable_conf_value(param.first, param.second)
                                   << "'");
            add_param(param.first, param.second);
        }
    }
    for (const auto& param : storage_)
        below_->do_set_value(param.first, param.second);
}

boost::shared_ptr<conf_map_if> conf_agent_t::clone() const {
    conf_agent_t* copy = new conf_agent_t(*this);
    boost::shared_ptr<conf_map_if> held(copy);
    copy->below_ = below_->clone();
    return held;
}

void conf_agent_t::prepare_save(conf_store_t& store, const std::string& path, bool from_agent, int version) const {
    below_->prepare_save(store, path, from_agent, version);
    if (from_agent)
        return;
    agent_client_if& agent = agent_client();
    if (!agent.get_es_mode())
        return;
    params_t params;
    for (const auto& param : storage_) {
        const std::string value = param.second.get_string();
        params[section_ + param.first] = value;
        PEL_LOG(LOG_DEBUG, gettext("Config line to agent")
                               << ":'" << param.first << "'='" << loggable_conf_value(param.first, value) << "'");
    }
    store.add_agent_request(id_, params);
}

} // namespace pel
