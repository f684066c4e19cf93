#include "conf/conf_agent.h"

#include <libintl.h>

#include <iterator>

#include "base/script_value.h"
#include "base/text_utils.h"
#include "conf/agent_client_if.h"
#include "conf/agent_keys_file.h"
#include "conf/conf_keys.h"
#include "conf/conf_log_mask.h"
#include "conf/conf_store.h"
#include "log/early_lines.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// A section's or a key's name that stands for itself alone in a settings
// file: nothing that would end its line, start another line's meaning
// (a section's bracket, a comment's mark) or split it into a key and a
// value, and no blanks around it, which reading would cut.
bool plain_name(const std::string& name) {
    if (!name.empty() && (name[0] == '#' || name[0] == ';'))
        return false;
    if (conf_opt_value_t::trim(name, conf_opt_value_t::blanks) != name)
        return false;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '=' || c == '[' || c == ']' || c == '/')
            return false;
    }
    return true;
}

} // namespace

conf_agent_t::conf_agent_t(const pel_agent::agent_app_id_t& id, boost::shared_ptr<conf_map_if> below,
                           const std::string& section, params_t defaults, boost::shared_ptr<const conf_keys_t> keys,
                           const std::string& settings_path)
    : section_(section), keys_(keys), id_(id) {
    for (const auto& param : defaults) {
        PEL_LOG(LOG_DEBUG, gettext("Config line from agent")
                               << gettext("(default)") << ":'" << shown_conf_text(param.first) << "'='"
                               << loggable_conf_value(param.first, param.second) << "'");
        add_param(param.first, param.second);
        own_.insert(path_of(param.first));
    }
    below_ = below;
    if (settings_path.empty())
        return;
    remembered_.reset(new agent_keys_file_t(
        settings_path, [this](const std::string& path) { return !own_.count(path) && gives(path); }));
    // What the agent gave in an earlier run is counted as its own again, so
    // that a central start sets what it no longer sends back, as a run does.
    const storage_t& stored = below_->get_storage();
    for (const std::string& path : remembered_->keys()) {
        const storage_t::const_iterator value = stored.find(path);
        if (value != stored.end())
            storage_[path] = value->second;
    }
}

std::string conf_agent_t::path_of(const std::string& name) const {
    const std::string prefix = section_ + "/";
    if (!section_.empty() && name.compare(0, prefix.size(), prefix) == 0)
        return name.substr(section_.size());
    return name;
}

bool conf_agent_t::gives(const std::string& path) const {
    const std::string::size_type slash = path.find('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return false;
    if (!plain_name(path.substr(0, slash)) || !plain_name(path.substr(slash + 1)))
        return false;
    return own_.count(path) || !keys_ || keys_->agents(path);
}

bool conf_agent_t::agent_gives(const std::string& name) const {
    const std::string prefix = section_ + "/";
    if (!section_.empty() && name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return gives(path_of(name));
}

void conf_agent_t::add_param(const std::string& name, const std::string& value) {
    storage_[path_of(name)] = conf_opt_value_t(value);
}

namespace {

conf_agent_t::refusal_teller_t& refusal_teller() {
    static conf_agent_t::refusal_teller_t teller;
    return teller;
}

// The log always; the teller too, once the program has set one.
void tell_refusal(const std::string& line) {
    // Said at start-up before the configured log exists, it is kept for that
    // log.
    PEL_LOG_EARLY(LOG_WARNING, line);
    if (refusal_teller())
        refusal_teller()(line);
}

} // namespace

void conf_agent_t::set_refusal_teller(const refusal_teller_t& teller) { refusal_teller() = teller; }

void conf_agent_t::refuse(const std::string& path, const std::string& text) const {
    const std::map<std::string, std::string>::const_iterator said = said_.find(path);
    if (said != said_.end() && said->second == text)
        return;
    said_[path] = text;
    const std::string key = path.compare(0, 1, "/") == 0 ? path.substr(1) : path;
    tell_refusal(pel_utils::format(gettext("The agent's value of %s cannot be used and is not taken: '%s'"),
                                   key.c_str(), loggable_conf_value(key, text).c_str()));
}

bool conf_agent_t::takes(const std::string& path, const std::string& text, const conf_opt_value_t& value) const {
    // A control character (a carriage return, which readers of the file
    // take for a line's end, as much as a line break) could make the value
    // stand for another key's in the file or in a peer's reading of it, and
    // a text the list grammar cannot read would be stored as empty.
    bool plain = !pel_utils::has_control_character(text) && conf_opt_value_t::well_formed(text);
    for (const std::string& item : value.get_vector())
        plain = plain && !pel_utils::has_control_character(item);
    // Taken, a value the program cannot use would stand in the file and stop
    // the next start, or leave the program without the monitor or the
    // agent; one the window could not have stored would act as the window
    // never lets it (a scan at a time nobody chose).
    if (plain && (!keys_ || keys_->usable(path, value)))
        return true;
    refuse(path, text);
    return false;
}

std::set<std::string> conf_agent_t::held() const {
    std::set<std::string> paths;
    for (const auto& param : storage_)
        if (!own_.count(param.first))
            paths.insert(param.first);
    return paths;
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
    // Every key and value is judged before anything is written through.
    std::set<std::string> sent;
    storage_t taken;
    params_t texts;
    if (received) {
        for (const auto& param : *received) {
            PEL_LOG(LOG_DEBUG, gettext("Config line from agent")
                                   << ":'" << shown_conf_text(param.first) << "'='"
                                   << loggable_conf_value(param.first, param.second) << "'");
            if (!agent_gives(param.first)) {
                // Written, it could stand for other keys than its own, in
                // another section or in a file the program does not read.
                if (said_names_.insert(param.first).second)
                    tell_refusal(pel_utils::format(gettext("The agent's key '%s' is not a setting it may give and "
                                                           "is not taken"),
                                                   shown_conf_text(param.first).c_str()));
                continue;
            }
            const std::string path = path_of(param.first);
            const conf_opt_value_t value(param.second);
            sent.insert(path);
            texts[path] = param.second;
            if (!takes(path, param.second, value))
                continue;
            const conf_kind_if* kind = keys_ ? keys_->kind(path) : nullptr;
            // Empty means nothing for such a key: what stands is the
            // packaged value, as a file's empty value reads.
            taken[path] = kind && kind->empty_means_nothing() && empty_value(value) ? keys_->packaged(path) : value;
        }
    }
    judge_together(taken, sent, texts);
    for (const auto& param : taken) {
        storage_[param.first] = param.second;
        said_.erase(param.first);
    }
    // A key the agent no longer sends is the program's again, at the value
    // it is packaged with (without the packaged values, empty).
    for (storage_t::iterator param = storage_.begin(); param != storage_.end();) {
        if (sent.count(param->first)) {
            ++param;
            continue;
        }
        const conf_opt_value_t packaged = keys_ ? keys_->packaged(param->first) : conf_opt_value_t();
        below_->do_set_value(param->first, packaged);
        if (own_.count(param->first)) {
            param->second = packaged;
            ++param;
        } else {
            param = storage_.erase(param);
        }
    }
    for (const auto& param : storage_)
        below_->do_set_value(param.first, param.second);
}

conf_opt_value_t conf_agent_t::standing(const std::string& path, const storage_t& taken,
                                        const std::set<std::string>& sent) const {
    const storage_t::const_iterator new_value = taken.find(path);
    if (new_value != taken.end())
        return new_value->second;
    if (!sent.count(path) && storage_.count(path))
        return keys_->packaged(path);
    const storage_t::const_iterator in_force = below_->get_storage().find(path);
    return in_force != below_->get_storage().end() ? in_force->second : keys_->packaged(path);
}

void conf_agent_t::judge_together(storage_t& taken, const std::set<std::string>& sent, const params_t& texts) const {
    if (!keys_)
        return;
    for (const conf_keys_t::joint_t& joint : keys_->joints()) {
        conf_keys_t::values_t values;
        bool brought = false;
        for (const std::string& path : joint.paths) {
            values[path] = standing(path, taken, sent);
            brought = brought || taken.count(path);
        }
        if (!brought || joint.check(values))
            continue;
        for (const std::string& path : joint.paths) {
            const storage_t::iterator new_value = taken.find(path);
            if (new_value == taken.end())
                continue;
            // A value in force already changes nothing and is no refusal of
            // its own.
            const storage_t::const_iterator in_force = below_->get_storage().find(path);
            if (in_force != below_->get_storage().end() &&
                in_force->second.get_vector() == new_value->second.get_vector())
                continue;
            refuse(path, texts.at(path));
            taken.erase(new_value);
        }
    }
}

void conf_agent_t::sends_anew() {
    said_.clear();
    said_names_.clear();
}

void conf_agent_t::release() {
    sends_anew();
    for (storage_t::iterator param = storage_.begin(); param != storage_.end();)
        param = own_.count(param->first) ? std::next(param) : storage_.erase(param);
    if (remembered_)
        remembered_->forget();
}

boost::shared_ptr<conf_map_if> conf_agent_t::clone() const {
    conf_agent_t* copy = new conf_agent_t(*this);
    boost::shared_ptr<conf_map_if> held(copy);
    copy->below_ = below_->clone();
    return held;
}

void conf_agent_t::prepare_save(conf_store_t& store, const std::string& path, bool from_agent, int version) const {
    const auto file = [&] { below_->prepare_save(store, path, from_agent, version); };
    if (remembered_)
        remembered_->store_around(store, held(), file);
    else
        file();
    if (from_agent)
        return;
    agent_client_if& agent = agent_client();
    if (!agent.get_es_mode())
        return;
    params_t params;
    for (const auto& param : storage_) {
        // As the file holds it: a list of paths keeps its items whole.
        const std::string value = conf_opt_value_t::get_string_from_vector(param.second.get_vector());
        params[section_ + param.first] = value;
        PEL_LOG(LOG_DEBUG, gettext("Config line to agent")
                               << ":'" << param.first << "'='" << loggable_conf_value(param.first, value) << "'");
    }
    store.add_agent_request(id_, params);
}

} // namespace pel
