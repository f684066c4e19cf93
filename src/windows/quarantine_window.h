#pragma once
// The Quarantine page of the main window: the quarantined files with their
// reports and counts; restore, restore to a folder and remove; and, each
// time the page is shown, the clean-up of old backups and of a quarantine
// grown past its share of the disk. Driven by its widgets alone. GTK thread
// only.
#include <boost/shared_ptr.hpp>

#include <gtk/gtk.h>

namespace pel {

class glade_xml_t;
class pel_conf_t;
class results_t;
class sc_results_t;
class warlin_api_t;

class quarantine_window_t {
public:
    class impl;

    // The form of the "Quarantine" component and what the page uses of the
    // program, all of which must outlive the page: the settings (the
    // backups' age and the quarantine's share of the disk, read at each
    // use), the main window (the parent of the page's questions), the
    // monitor (a file is excluded from its checks before it is restored),
    // the results list (a restored file is listed there) and the scan page
    // (a file it lists is said to be restored). Restores an earlier run left
    // under way are settled first.
    quarantine_window_t(const glade_xml_t* form, const pel_conf_t& settings, GtkWindow* main_window,
                        const warlin_api_t& monitor, results_t& results, sc_results_t& scan_page);

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
