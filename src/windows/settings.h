#pragma once
// src/windows: the binding kit and the windows: Settings, Quarantine, disk image, journal, sounds, central protection.
// Uses log, base, desktop, conf, sockets, journal, monitor, agent, quarantine, threats and scanner; nothing above.
//
// The settings window: every setting of the program, of the on-access
// monitor and of the updater on the pages of one form. OK and Apply store
// the configurations, write the engine's proxy and time-out settings and
// install the update and scan schedules. GTK thread only.
#include <boost/shared_ptr.hpp>

namespace pel {

class glade_xml_t;
class pel_conf_t;
class schedule_keeper_t;
class warlin_conf_t;

class settings_t {
public:
    struct impl;

    // Builds the window on the form of the "Settings" component; the
    // configurations and the keeper of the schedules, which Apply installs
    // through, outlive it. Throws when the form lacks a widget or a stored
    // action is not one the window knows.
    settings_t(const glade_xml_t* xml, warlin_conf_t& warlin_conf, pel_conf_t& pel_conf, schedule_keeper_t& schedules);

    // Greys or enables the pages of a group; a greyed group shows why. A
    // group greyed or given back shows what is stored and drops its edits.
    void set_scanner_page_sensitive(bool sensitive);
    void set_warlin_page_sensitive(bool sensitive);
    void set_updater_page_sensitive(bool sensitive);
    // The central-protection page reads the agent's settings again.
    void update_es_settings();
    // Drops every edit: the pages show the configurations again.
    void reset();
    // After a store that did not come through a configuration's own signal:
    // every row the person has not edited, and every row whose stored value
    // changed under an edit, shows the configurations again; other edits
    // stay. Throws the first value a row cannot show, once all are through.
    void show_stored();
    // The quarantine's size limit shown as bytes of the free space.
    void update_quarantine_size_label();

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
