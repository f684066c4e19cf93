/*
 * Shows or hides a tile's blocked overlay and disables its button to match.
 */
#include "core/control_panel/tile_block.h"

#include "base/glade_xml.h"
#include "core/control_panel/tile_if.h"

namespace pel {

panel_block_t::panel_block_t(const glade_xml_t& xml, const char* area, const char* button)
    : xml_(xml), area_name_(area), button_name_(button) {}

void panel_block_t::set_block(panel_widget_if& tile, bool blocked) {
    // A null area means the first call: both widgets are fetched once and kept.
    if (!area_) {
        area_ = xml_.get(area_name_);
        button_ = xml_.get(button_name_);
    }
    if (blocked)
        gtk_widget_show(area_);
    else
        gtk_widget_hide(area_);
    gtk_widget_set_sensitive(button_, !blocked);
    tile.set_block_status(blocked);
}

} // namespace pel
