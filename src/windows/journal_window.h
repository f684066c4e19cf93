#pragma once
// The "Journal" window: the table of journal records with Clear and Export,
// and the pop-up notifier. From its construction on, every new record is
// announced by the pop-up and then listed. GTK thread only.
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "windows/conf_clock.h"

namespace pel {

class glade_xml_t;

class journal_window_t {
public:
    struct impl;

    // The form of the "Journal" component; it must outlive the window.
    journal_window_t(const glade_xml_t* form, const conf_clock_t& env);

private:
    boost::shared_ptr<impl> impl_;

public:
    // The user asked the pop-up for the journal: the program shows the page.
    boost::signals2::signal<void()>& on_show_journal;
};

} // namespace pel
