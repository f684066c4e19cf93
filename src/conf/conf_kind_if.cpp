/*
 * Decides when a value counts as empty and which packaged value a key falls back to: the packaged
 * file's entry when the kind accepts it, else the kind's own fallback.
 */
#include "conf/conf_kind_if.h"

namespace pel {

bool empty_value(const conf_opt_value_t& value) {
    const conf_opt_value_t::items_t& items = value.get_vector();
    return items.empty() ||
           (items.size() == 1 && conf_opt_value_t::trim(items.front(), conf_opt_value_t::blanks).empty());
}

conf_opt_value_t packaged_value(const conf_kind_if& kind, const conf_map_if* packaged, const std::string& path) {
    if (packaged) {
        const conf_map_if::storage_t& storage = packaged->get_storage();
        const conf_map_if::storage_t::const_iterator found = storage.find(path);
        if (found != storage.end()) {
            const bool empty = empty_value(found->second);
            // A kind where empty is a value of its own takes the file's entry as it stands, empty
            // or not; otherwise an empty or unusable entry gives way to fallback().
            if (!kind.empty_means_nothing() || (!empty && kind.usable(found->second)))
                return found->second;
        }
    }
    return kind.fallback();
}

} // namespace pel
