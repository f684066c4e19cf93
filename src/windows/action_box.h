#pragma once
// A threat's action combo box on the settings pages. It lists the words
// offered for that kind of threat and, besides them, the word of any other
// action the settings hold for it (a pop-up's choice "for all files" stores
// one the list may lack, such as "pass" for infected files), for as long as
// that word is held or shown: a box always shows what the settings hold.
#include <cstddef>
#include <string>

#include "base/combobox.h"
#include "windows/settings_actions.h"
#include "windows/widget_t.h"

namespace pel {

class action_box_t : public widget_t<combobox_t, std::string> {
public:
    // `offered`: the translated words, in the order the box lists them.
    action_box_t(GtkWidget* combo, const settings_actions::words_t& offered);

    // Shows a stored action in any of its spellings. A value that is no
    // action leaves the box showing none and throws pel_error_t "unknown
    // action:<value> for combobox".
    void show(const std::string& stored);
    // Also lets go of the words added for values no longer held or shown.
    void remember() override;

private:
    std::size_t offered_;
};

} // namespace pel
