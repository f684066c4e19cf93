#pragma once
// The base of a control panel tile: its button's click, the red notify
// bubble, the status line and the label shown while the tile is blocked.
#include <string>

#include <gtk/gtk.h>

#include "base/gsignals_holder.h"

namespace pel {

class glade_xml_t;

class panel_widget_if {
public:
    virtual void update() = 0;
    virtual void clicked() = 0;
    virtual ~panel_widget_if();

    panel_widget_if(const panel_widget_if&) = delete;
    panel_widget_if& operator=(const panel_widget_if&) = delete;

    // The bubble with the trimmed text; an empty text hides it.
    void set_label(const std::string& text);
    // The status line's markup; an empty text hides the line.
    void set_status(const std::string& text);
    void set_block_status(bool blocked);

    // Every tile button's "clicked" handler; an error of the click is
    // logged and the click ends.
    static void clicked_callback(GtkButton* button, panel_widget_if* tile);

protected:
    // Connects the button's "clicked"; a null name leaves a widget out.
    panel_widget_if(const glade_xml_t& xml, const char* button, const char* notify_area, const char* notify_label,
                    const char* status_label, const char* block_label);

    const glade_xml_t& m_xml;
    GtkWidget* m_notify_area = nullptr;
    GtkWidget* m_notify_label = nullptr;
    GtkWidget* m_status_label = nullptr;
    GtkWidget* m_block_label = nullptr;
    gsignals_holder_t m_signals;
};

} // namespace pel
