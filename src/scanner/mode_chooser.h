#pragma once
// The list of scan modes on the scanner page: the built-in modes and the
// user's own, which are kept in the per-user file ".mode_chooser". Selecting
// a mode raises mode_changed with the targets it ticks; change_current takes
// the user's ticks back into the selected mode when that mode follows them.
// A handle: copies share one list. GTK thread only.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <gtk/gtk.h>

#include "scanner/scan_mode.h"

namespace pel {

class path_selecting_rules_t;

class mode_chooser_t {
public:
    // rules of the mode, whether the user may change the ticks, the mode
    typedef boost::signals2::signal<void(const path_selecting_rules_t&, bool, const scan_mode_t*)>
        mode_changed_signal_t;

    explicit mode_chooser_t(GtkTreeView* view);

    // Appends the mode, selects it and stores the file.
    void add_mode(scan_mode_t::ptr_t mode);
    // Removes a user mode (the built-in ones are refused), then selects the
    // last mode and stores the file.
    void remove_mode(scan_mode_t::ptr_t mode);
    // Empty when no row is selected.
    scan_mode_t::ptr_t selected() const;
    // Selects the mode's row, which must be in the list.
    void switch_to(scan_mode_t::ptr_t mode);
    // The ticked paths become the selected mode's one list when that mode
    // follows the ticks; ignored while the chooser itself sets the ticks.
    void change_current(const std::vector<std::string>& paths);
    std::vector<scan_mode_t::ptr_t> scan_modes() const;

    struct impl;

private:
    boost::shared_ptr<impl> impl_;

public:
    mode_changed_signal_t& mode_changed;
};

} // namespace pel
