#pragma once
// The home page of the main window: one tile per part of the protection
// (monitor, scanner, quarantine, updater, results), each with its button,
// notify bubble, status line and "blocked" overlay, and the window's status
// bar. Refreshed every 10 s while the main window is visible and whenever
// the application asks. GTK thread only.
#include <string>

namespace pel {

class glade_xml_t;

class pel_panel_t {
public:
    // Builds the tiles on the main form, which must outlive the panel. No
    // refresh is done here.
    explicit pel_panel_t(const glade_xml_t& xml);
    ~pel_panel_t();
    pel_panel_t(const pel_panel_t&) = delete;
    pel_panel_t& operator=(const pel_panel_t&) = delete;

    // Refreshes every tile; one tile's failure is logged and the others
    // still refresh. A scanning daemon that answered is asked whether it
    // still does.
    void update();
    // Refreshes the scanner's tile alone, as the scan gate changes.
    void update_scanner();
    // One line in "status_bar": line feeds become blanks.
    void set_status_text(const std::string& text);

    class impl_t;

private:
    impl_t* impl_;
};

} // namespace pel
