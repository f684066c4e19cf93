#pragma once
// The Quarantine page of the main window: the quarantined files with their
// reports and counts; restore, restore to a folder and remove; and, each
// time the page is shown, the clean-up of old backups and of a quarantine
// grown past its share of the disk. Driven by its widgets alone. GTK thread
// only.
#include <boost/shared_ptr.hpp>

namespace pel {

class glade_xml_t;

class quarantine_window_t {
public:
    class impl;

    // The form of the "Quarantine" component; it must outlive the page.
    explicit quarantine_window_t(const glade_xml_t* form);

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
