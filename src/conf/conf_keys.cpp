#include "conf/conf_keys.h"

namespace pel {

void conf_keys_t::add(const std::string& section, const std::string& key, const conf_kind_if& kind) {
    kinds_[section + "/" + key] = kind.copy();
}

void conf_keys_t::set_packaged(const boost::shared_ptr<const conf_map_if>& packaged) { packaged_ = packaged; }

const conf_kind_if* conf_keys_t::kind(const std::string& path) const {
    const auto found = kinds_.find(path);
    return found == kinds_.end() ? nullptr : found->second.get();
}

conf_opt_value_t conf_keys_t::packaged(const std::string& path) const {
    if (const conf_kind_if* known = kind(path))
        return packaged_value(*known, packaged_.get(), path);
    if (packaged_) {
        const auto found = packaged_->get_storage().find(path);
        if (found != packaged_->get_storage().end())
            return found->second;
    }
    return conf_opt_value_t(std::string());
}

} // namespace pel
