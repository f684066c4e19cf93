#include "conf/conf_word.h"

#include "conf/conf_stored_value.h"

namespace pel {

bool conf_word_t::any_word(const std::string& word) { return !word.empty(); }

conf_word_t::conf_word_t(const std::string& packaged, check_t check) : packaged_(packaged), check_(check) {}

std::string conf_word_t::read(const conf_map_if& map, const std::string& section, const std::string& key,
                              const std::string& member, const conf_map_if* packaged) const {
    const conf_stored_value_t stored(map, section, key);
    if (stored.missing())
        return member;
    if (stored.empty())
        return packaged_value(*this, packaged, section + "/" + key).get_string();
    return stored.value().get_string();
}

bool conf_word_t::usable(const conf_opt_value_t& value) const {
    const conf_opt_value_t::items_t& items = value.get_vector();
    if (items.size() != 1)
        return false;
    const std::string word = conf_opt_value_t::trim(items.front(), conf_opt_value_t::blanks);
    // The setting holds the value's text: a word that text quotes or
    // escapes (a blank, a comma, a quote, a backslash in it) is not the
    // word the program would act on.
    return value.get_string() == word && check_(word);
}

boost::shared_ptr<const conf_kind_if> conf_word_t::copy() const {
    return boost::shared_ptr<const conf_kind_if>(new conf_word_t(*this));
}

} // namespace pel
