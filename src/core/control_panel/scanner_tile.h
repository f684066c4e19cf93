#pragma once
// The on-demand scanner's tile: whether a scan runs or is paused, and the
// scan page's unprocessed threats; "button5" opens the scanner page.
#include "core/control_panel/tile_block.h"
#include "core/control_panel/tile_if.h"

namespace pel {

class panel_scanner_t : public panel_widget_if {
public:
    explicit panel_scanner_t(const glade_xml_t& xml);

    void update() override;
    void clicked() override;

private:
    panel_block_t block_;
};

} // namespace pel
