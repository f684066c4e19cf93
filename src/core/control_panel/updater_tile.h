#pragma once
// The updater's tile: the age of the virus bases, and "button7", which
// starts an update or cancels the one that runs; the tile also keeps the
// tray's bases flag.
#include <boost/signals2/connection.hpp>

#include "core/control_panel/tile_block.h"
#include "core/control_panel/tile_if.h"

namespace pel {

class panel_updater_t : public panel_widget_if {
public:
    explicit panel_updater_t(const glade_xml_t& xml);

    void update() override;
    void clicked() override;
    // Follows the updater's start and end: "Cancel" while it runs, "Update"
    // otherwise.
    void update_button();

private:
    // The updater was running at its last signal.
    bool m_active = false;
    GtkWidget* button_ = nullptr;
    panel_block_t block_;
    boost::signals2::scoped_connection started_;
    boost::signals2::scoped_connection finished_;
};

} // namespace pel
