#pragma once
// The scanner page: the scan-target tree with its pop-up menu and the
// buttons for the user's folders, the list of scan modes with the buttons
// for the user's modes, the label naming the current mode, the choice
// between manual and automatic handling of threats, and Start. Its second
// panel is the scan page (sc_results_t). GTK thread only.
#include <boost/noncopyable.hpp>

namespace pel {

class glade_xml_t;

class sc_panel_t : boost::noncopyable {
public:
    // Over the "Scanner Panel" form, which must outlive the page.
    explicit sc_panel_t(const glade_xml_t* form);
    ~sc_panel_t();

    // Greys the controls that start a scan while scanning is not possible.
    void set_enable_scanning(bool enable);
    // true: the scan modes (the tree collapsed); false: the scan results.
    void show_modes_panel(bool show);

    class impl;

private:
    impl* impl_;
};

} // namespace pel
