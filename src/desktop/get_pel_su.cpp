#include "desktop/get_pel_su.h"

#include <unistd.h>

#include "desktop/su_dialog.h"
#include "log/pel_log.h"

namespace pel {

std::string pel_su_cmd;

pel_su_t::su_type get_pel_su() { return get_pel_su(getuid() == 0); }

pel_su_t::su_type get_pel_su(bool as_root) {
    if (as_root)
        return pel_su_t::su;
    std::string word = pel_su_cmd;
    bool keep = false;
    if (word.empty()) {
        const auto answer = run_su_dialog();
        word = answer.first;
        keep = answer.second;
    }
    PEL_LOG(LOG_DEBUG, "get su: cmd:" << word << " save:" << (keep ? "yes" : "no"));
    if (word.empty())
        throw pel_su_t::cancel();
    const pel_su_t::su_type type = word == "sudo" ? pel_su_t::sudo : pel_su_t::su;
    if (keep)
        pel_su_cmd = word;
    return type;
}

} // namespace pel
