/*
 * Selects the interface language from a name, sets the process locale and LANG from it, and binds
 * the kavex-pel gettext domain to the installed catalogues.
 */
#include "desktop/lang.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "base/values.h"
#include "log/pel_log.h"

namespace pel {

const lang_t::entry_t lang_t::all[] = {
    {"", "default"}, {"en", "english"}, {"ru_RU.UTF8", "russian"}, {"fr_FR.UTF8", "french"}, {nullptr, nullptr},
};

int lang_t::act_lang_ = 0;

int lang_t::find(const std::string& name) {
    std::string lowered = name;
    // Only ASCII letters are lowered, so "Russian" finds index 2.
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (int i = 0; all[i].second; ++i)
        if (lowered == all[i].second)
            return i;
    return -1;
}

int lang_t::set_lang(const std::string& name) {
    int found = find(name);
    if (found < 0) {
        PEL_LOG(LOG_WARNING, gettext("language: invalid value"));
        found = 0;
    }
    act_lang_ = found;

    // The process takes its locale from the environment as it stands now;
    // LANG below only matters to the programs started later.
    const char* locale = all[act_lang_].first;
    std::setlocale(LC_ALL, locale);
    // The default entry's empty locale leaves the language to the environment; LANG only has its
    // encoding replaced, so "ru_RU.KOI8-R" becomes "ru_RU.UTF-8", and a LANG without a dot, such
    // as "C", becomes "C.UTF-8".
    if (*locale == '\0') {
        if (const char* lang = std::getenv("LANG")) {
            std::string value(lang);
            value = value.substr(0, value.find('.')) + ".UTF-8";
            setenv("LANG", value.c_str(), 1);
        }
    } else {
        setenv("LANG", locale, 1);
    }

    const std::string dir = values::kavex_bin_dir() + "/doc/locale";
    bindtextdomain("kavex-pel", dir.c_str());
    textdomain("kavex-pel");
    return act_lang_;
}

} // namespace pel
