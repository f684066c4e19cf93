/*
 * Parses each "sound:notify:type:file" item with one regex and a checked integer conversion, and
 * judges a whole value by whether every item parses.
 */
#include "conf/sound_items.h"

#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>

namespace pel {

bool parse_sound_item(const std::string& item, sound_item_t& parsed) {
    static const boost::regex pattern("([01]):([01]):([0-9]*):(.*)");
    boost::smatch m;
    if (!boost::regex_search(item, m, pattern))
        return false;
    try {
        // An empty type matches [0-9]* but fails the conversion, as does one too big for int32, so
        // "1:0::x.wav" is refused.
        parsed.type = boost::lexical_cast<std::int32_t>(m.str(3));
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
    parsed.sound = m.str(1) == "1";
    parsed.notify = m.str(2) == "1";
    parsed.file = m.str(4);
    return true;
}

bool window_sounds(const conf_opt_value_t& value) {
    for (const std::string& item : value.get_vector()) {
        sound_item_t parsed;
        if (item.empty() || !parse_sound_item(item, parsed))
            return false;
    }
    return true;
}

} // namespace pel
