#include "desktop/get_pel_su.h"

#include <unistd.h>

#include "desktop/su_dialog.h"
#include "log/pel_log.h"

namespace pel {

std::string pel_su_cmd;

namespace {

void answer_with(const std::string& word, bool keep, const pel_su_t::su_answer_t& answered) {
    PEL_LOG(LOG_DEBUG, "get su: cmd:" << word << " save:" << (keep ? "yes" : "no"));
    if (word.empty()) {
        answered(boost::none);
        return;
    }
    if (keep)
        pel_su_cmd = word;
    answered(word == "sudo" ? pel_su_t::sudo : pel_su_t::su);
}

} // namespace

void get_pel_su(const std::string& what, const pel_su_t::su_answer_t& answered) {
    get_pel_su_as(getuid() == 0, what, answered);
}

void get_pel_su_as(bool as_root, const std::string& what, const pel_su_t::su_answer_t& answered) {
    if (as_root) {
        answered(pel_su_t::su);
        return;
    }
    if (!pel_su_cmd.empty()) {
        // The way root is asked for is not asked again, but what the command
        // does still is, every time, with a way to decline: most front ends
        // have no place for the text, and the person at the screen, who
        // gives root's password, reads it here.
        ask_su_dialog(what, pel_su_cmd,
                      [answered](const su_dialog_answer_t& answer) { answer_with(answer.first, false, answered); });
        return;
    }
    ask_su_dialog(what,
                  [answered](const su_dialog_answer_t& answer) { answer_with(answer.first, answer.second, answered); });
}

} // namespace pel
