#include "windows/action_box.h"

#include "base/gtk_thread_check.h"

namespace pel {

action_box_t::action_box_t(GtkWidget* combo, const settings_actions::words_t& offered)
    : widget_t<combobox_t, std::string>(combobox_t::create(combo, offered.begin(), offered.end())),
      offered_(offered.size()) {}

void action_box_t::show(const std::string& stored) {
    PEL_ASSERT_GTK_THREAD();
    std::string shown;
    try {
        shown = settings_actions::action_to_combo(stored);
    } catch (...) {
        // Never the word of an earlier value: Apply must not take it for
        // this one.
        gtk_combo_box_set_active(get()->get_cb(), -1);
        throw;
    }
    if (!get()->offers(shown))
        get()->append(shown);
    get()->set_active(shown);
}

void action_box_t::remember() {
    widget_t<combobox_t, std::string>::remember();
    // The added rows follow the offered ones; the one shown stays. Removing
    // other rows leaves the shown one active, so nothing is announced.
    const int active = get()->active_position();
    for (std::size_t row = get()->size(); row-- > offered_;)
        if (static_cast<int>(row) != active)
            get()->remove(row);
}

} // namespace pel
