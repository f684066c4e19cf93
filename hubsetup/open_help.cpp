/*
 * Chooses the Russian or the English help page from LANG and hands its file URL to the desktop
 * opener.
 */
#include "hubsetup/open_help.h"

#include <cstdlib>
#include <cstring>

#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/open_url.h"

namespace hubsetup {

bool is_russian() {
    const char* lang = std::getenv("LANG");
    // Only the first five bytes are compared, so "ru_RU.UTF-8" counts as Russian, while "ru" or an
    // unset LANG gives English.
    return lang && std::strncmp(lang, "ru_RU", 5) == 0;
}

void open_help() {
    const std::string url = paths::help_url(is_russian() ? "HTML_RU" : "HTML_EN");
    log_debug("url:" + url);
    pel_env::open_url(url);
}

} // namespace hubsetup
