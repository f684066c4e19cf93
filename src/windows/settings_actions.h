#pragma once
// The words of the threat actions as the settings store them and as the
// action combo boxes of the settings window show them.
#include <string>
#include <vector>

namespace pel {
namespace settings_actions {

typedef std::vector<std::string> words_t;

// What each kind of threat may be answered with, translated, in the order
// the combo boxes list them.
words_t infected_words();
words_t incurable_words();
words_t other_words();

// The translated word a combo box shows for a stored action (any letter
// case). Throws pel_error_t "unknown action:<value> for combobox" for any
// other value.
std::string action_to_combo(const std::string& value);

// The stored action for a combo box's untranslated word (any letter case).
// Throws pel_error_t "unknown combobox action:<word> for config" for any
// other word.
std::string combo_to_action(const std::string& word);

} // namespace settings_actions
} // namespace pel
