#pragma once
// The Results page's tile: its unprocessed threats in the bubble; "button8"
// opens the page.
#include "core/control_panel/tile_if.h"

namespace pel {

class panel_results_t : public panel_widget_if {
public:
    explicit panel_results_t(const glade_xml_t& xml);

    void update() override;
    void clicked() override;
};

} // namespace pel
