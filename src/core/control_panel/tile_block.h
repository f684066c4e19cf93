#pragma once
// The "blocked" state of a panel tile whose action the rights or the
// central-protection mode may forbid: its overlay area shown and its button
// insensitive. The widgets are looked up on first use and kept.
#include <gtk/gtk.h>

namespace pel {

class glade_xml_t;
class panel_widget_if;

class panel_block_t {
public:
    panel_block_t(const glade_xml_t& xml, const char* area, const char* button);

    void set_block(panel_widget_if& tile, bool blocked);

private:
    const glade_xml_t& xml_;
    const char* area_name_;
    const char* button_name_;
    GtkWidget* area_ = nullptr;
    GtkWidget* button_ = nullptr;
};

} // namespace pel
