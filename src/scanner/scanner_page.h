#pragma once
// The scanner page: the scan-target tree with its pop-up menu and the
// buttons for the user's folders, the list of scan modes with the buttons
// for the user's modes, the label naming the current mode, the choice
// between manual and automatic handling of threats, and Start. Its second
// panel is the scan page (sc_results_t). GTK thread only.
#include <boost/noncopyable.hpp>
#include <boost/signals2/signal.hpp>
#include <gtk/gtk.h>

namespace pel {

class glade_xml_t;
class pel_conf_t;

class sc_panel_t : boost::noncopyable {
public:
    // Over the "Scanner Panel" form; scans follow the scanner settings of
    // `conf`; the name of a new mode is asked over `parent`. All three must
    // outlive the page.
    sc_panel_t(const glade_xml_t* form, pel_conf_t& conf, GtkWindow* parent);
    ~sc_panel_t();

    // Greys the controls that start a scan while scanning is not possible.
    void set_enable_scanning(bool enable);
    // true: the scan modes (the tree collapsed); false: the scan results.
    void show_modes_panel(bool show);

    // Start was clicked with paths that exist: the scan page turns to its
    // scanning view before the scan is asked for.
    boost::signals2::signal<void()> scan_starting;

    class impl;

private:
    impl* impl_;
};

} // namespace pel
