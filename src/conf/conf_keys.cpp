/*
 * Tables each path's kind, the local paths, joint checks and the packaged map, so that kind,
 * agents, usable and packaged answer by path.
 */
#include "conf/conf_keys.h"

namespace pel {

void conf_keys_t::add(const std::string& section, const std::string& key, const conf_kind_if& kind) {
    // Adding the same path again replaces its earlier kind.
    kinds_[section + "/" + key] = kind.copy();
}

void conf_keys_t::keep_local(const std::string& section, const std::string& key) { local_.insert(section + "/" + key); }

void conf_keys_t::add_joint(const std::vector<std::string>& paths, joint_check_t check) {
    joints_.push_back(joint_t{paths, check});
}

void conf_keys_t::set_packaged(const boost::shared_ptr<const conf_map_if>& packaged) { packaged_ = packaged; }

const conf_kind_if* conf_keys_t::kind(const std::string& path) const {
    const auto found = kinds_.find(path);
    return found == kinds_.end() ? nullptr : found->second.get();
}

bool conf_keys_t::agents(const std::string& path) const { return kind(path) && !local_.count(path); }

bool conf_keys_t::usable(const std::string& path, const conf_opt_value_t& value) const {
    const conf_kind_if* known = kind(path);
    // A path with no kind takes any value, and an empty value passes where empty means nothing.
    return !known || (known->empty_means_nothing() && empty_value(value)) || known->usable(value);
}

conf_opt_value_t conf_keys_t::packaged(const std::string& path) const {
    if (const conf_kind_if* known = kind(path))
        return packaged_value(*known, packaged_.get(), path);
    // A path with no kind takes the packaged map's text, else an empty string.
    if (packaged_) {
        const auto found = packaged_->get_storage().find(path);
        if (found != packaged_->get_storage().end())
            return found->second;
    }
    return conf_opt_value_t(std::string());
}

} // namespace pel
