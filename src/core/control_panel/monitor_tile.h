#pragma once
// The monitor's tile ("Warlin Guard"): "button2" enables or disables the
// on-access monitor; the tile also keeps the tray's monitor flag.
#include <ctime>

#include "core/control_panel/tile_block.h"
#include "core/control_panel/tile_if.h"

namespace pel {

class panel_warlin_t : public panel_widget_if {
public:
    explicit panel_warlin_t(const glade_xml_t& xml);

    void update() override;
    void clicked() override;
    // Starts the monitor when only this user's process is stopped; otherwise
    // journals that the main process is missing, unless quiet.
    void try_to_start(bool quiet);

private:
    void set_button(bool sensitive, const char* text);

    bool m_starting = false;
    time_t m_start_time = 0;
    GtkWidget* button_;
    panel_block_t block_;
};

} // namespace pel
