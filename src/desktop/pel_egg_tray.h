#pragma once
// The tray icon as a plug window of our own docked into the desktop's tray
// (freedesktop System Tray protocol), for a GTK without GtkStatusIcon: an
// image in an event box, with a GTK tooltip.
#include <string>

#include <boost/noncopyable.hpp>
#include <gtk/gtk.h>

#include "base/gsignals_holder.h"
#include "desktop/pel_pictures.h"
#include "desktop/tray_signals.h"

namespace pel {

class pel_egg_tray_t : private boost::noncopyable {
public:
    pel_egg_tray_t();

    void set_pixbuf(GdkPixbuf* pixbuf);
    void set_icon(const pel_pictures::icon_data_t* icon);
    void set_tooltip(const std::string& text);
    bool embedded() const;

    tray_activate_signal_t on_activate;
    tray_popup_signal_t on_popup;

private:
    static gboolean pressed(GtkWidget*, GdkEventButton* event, pel_egg_tray_t* self);
    static gboolean released(GtkWidget*, GdkEventButton* event, pel_egg_tray_t* self);

    GtkWidget* image_;
    // Left to GTK when this object goes, like the widgets in it.
    GtkWidget* tray_;
    GtkTooltips* tooltips_;
    GtkWidget* event_box_;
    gsignals_holder_t signals_;
};

} // namespace pel
