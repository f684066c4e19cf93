#include "windows/settings_actions.h"

#include <libintl.h>

#include <boost/algorithm/string/case_conv.hpp>

#include "base/pel_error.h"

namespace pel {
namespace settings_actions {

namespace {

struct action_row_t {
    const char* stored; // any of the spellings the settings may hold
    const char* shown;  // the combo box's word
    const char* back;   // what the settings get back
};

// Older settings spell the same action in several ways; the window writes
// back one spelling per action.
const action_row_t action_rows[] = {
    {"pass", "ignore", "pass"},       {"ignore", "ignore", "pass"},     {"report", "report", "report"},
    {"move", "move", "move"},         {"quarantine", "move", "move"},   {"truncate", "delete", "truncate"},
    {"delete", "delete", "truncate"}, {"remove", "delete", "truncate"}, {"cure", "cure", "cure"},
};

words_t translated(std::initializer_list<const char*> words) {
    words_t out;
    for (const char* w : words)
        out.push_back(gettext(w));
    return out;
}

} // namespace

words_t infected_words() { return translated({"report", "cure", "move", "delete"}); }

words_t incurable_words() { return translated({"report", "move", "delete"}); }

words_t other_words() { return translated({"report", "move", "delete", "ignore"}); }

std::string action_to_combo(const std::string& value) {
    const std::string lowered = boost::algorithm::to_lower_copy(value);
    for (const action_row_t& row : action_rows)
        if (lowered == row.stored)
            return gettext(row.shown);
    throw pel_error_t("", "unknown action:" + value + " for combobox");
}

std::string combo_to_action(const std::string& word) {
    const std::string lowered = boost::algorithm::to_lower_copy(word);
    for (const action_row_t& row : action_rows)
        if (lowered == row.shown)
            return row.back;
    throw pel_error_t("", "unknown combobox action:" + lowered + " for config");
}

} // namespace settings_actions
} // namespace pel
