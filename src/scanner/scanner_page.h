#pragma once
// The scanner page: the scan-target tree with its pop-up menu and the
// buttons for the user's folders, the list of scan modes with the buttons
// for the user's modes, the label naming the current mode, the choice
// between manual and automatic handling of threats, and Start. Its second
// panel is the scan page (sc_results_t). GTK thread only.
#include <string>
#include <vector>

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

    // Greys the controls that start a scan while no scan may be asked for.
    void set_enable_scanning(bool enable);
    // Why a scan asked for here does not start now, shown beside Start; an
    // empty text hides it.
    void set_refusal(const std::string& text);
    // true: the scan modes (the tree collapsed); false: the scan results.
    void show_modes_panel(bool show);

    // Start was clicked with paths that exist: the scan page turns to its
    // scanning view before the scan is asked for.
    boost::signals2::signal<void()> scan_starting;
    // Start was clicked while the scanner was not ready: the existing paths,
    // the exclusions and whether threats are handled automatically. Whoever
    // decides whether a scan can run (outside this layer) queues it or starts
    // it; unconnected, the scan waits in the queue.
    boost::signals2::signal<void(const std::vector<std::string>&, const std::vector<std::string>&, bool)>
        scan_must_wait;

    class impl;

private:
    impl* impl_;
};

} // namespace pel
