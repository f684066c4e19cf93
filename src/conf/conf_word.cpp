#include "conf/conf_word.h"

#include "conf/conf_stored_value.h"

namespace pel {

conf_word_t::conf_word_t(const std::string& packaged) : packaged_(packaged) {}

std::string conf_word_t::read(const conf_map_if& map, const std::string& section, const std::string& key,
                              const std::string& member) const {
    const conf_stored_value_t stored(map, section, key);
    if (stored.missing())
        return member;
    if (stored.empty())
        return packaged_;
    return stored.value().get_string();
}

} // namespace pel
