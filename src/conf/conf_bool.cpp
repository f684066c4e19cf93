/*
 * Reads yes-or-no settings. parse accepts a value only when it is a single trimmed item matching
 * one of the words for no or yes. read applies that to a stored value and falls back to the
 * packaged value when the stored text is empty or matches neither.
 */
#include "conf/conf_bool.h"

#include <libintl.h>
#include <strings.h>

#include "base/text_utils.h"
#include "conf/conf_stored_value.h"

namespace pel {

namespace {

// The whole text, a zero byte in it included, against the word.
bool is_word(const std::string& text, const std::string& word) {
    // Sizes are compared first because strncasecmp stops at a zero byte, so "yes" followed by a
    // zero byte must fail on length.
    return text.size() == word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
}

} // namespace

conf_bool_t::conf_bool_t(bool packaged) : packaged_(packaged) {}

boost::optional<bool> conf_bool_t::parse(const conf_opt_value_t& value) {
    const conf_opt_value_t::items_t& items = value.get_vector();
    // A list such as "yes, no" is never a flag, even though each item alone would parse.
    if (items.size() != 1)
        return boost::none;
    const std::string word = conf_opt_value_t::trim(items.front(), conf_opt_value_t::blanks);
    for (const char* no : {"no", "false", "0"})
        if (is_word(word, no))
            return false;
    for (const char* yes : {"yes", "true", "1"})
        if (is_word(word, yes))
            return true;
    return boost::none;
}

bool conf_bool_t::read(const conf_map_if& map, const std::string& section, const std::string& key, bool member,
                       const conf_map_if* packaged) const {
    const conf_stored_value_t stored(map, section, key);
    if (stored.missing())
        return member;
    // The packaged file's value beats packaged_ only if it parses; a packaged "maybe" leaves
    // standing at packaged_.
    const boost::optional<bool> given = parse(packaged_value(*this, packaged, section + "/" + key));
    const bool standing = given ? *given : packaged_;
    if (stored.empty())
        return standing;
    if (const boost::optional<bool> flag = parse(stored.value()))
        return *flag;
    // Only a non-empty, unparsable value gets here, and the warning names standing, not no.
    stored.warn_once([standing](const char* source, const char* name, const char* shown) {
        return pel_utils::format(gettext("%s: %s = '%s' is not yes or no; the default %s is used"), source, name, shown,
                                 standing ? "yes" : "no");
    });
    return standing;
}

boost::shared_ptr<const conf_kind_if> conf_bool_t::copy() const {
    return boost::shared_ptr<const conf_kind_if>(new conf_bool_t(*this));
}

} // namespace pel
