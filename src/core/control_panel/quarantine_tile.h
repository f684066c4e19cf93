#pragma once
// The quarantine's tile: "button6" opens the Quarantine page.
#include "core/control_panel/tile_if.h"

namespace pel {

class panel_quarantine_t : public panel_widget_if {
public:
    explicit panel_quarantine_t(const glade_xml_t& xml);

    void update() override;
    void clicked() override;
};

} // namespace pel
