/*
 * Builds the tray plug with an image in an event box and a tooltip, then turns button events on
 * the event box into the activate and popup signals; the picture and tooltip change later through
 * the setters.
 */
#include "desktop/pel_egg_tray.h"

#include "base/values.h"
#include "desktop/egg_tray_icon.h"

namespace pel {

pel_egg_tray_t::pel_egg_tray_t() {
    const std::string picture = values::kavex_bin_dir() + "/doc/kavex-pel/tray.png";
    image_ = gtk_image_new_from_file(picture.c_str());
    tray_ = egg_tray_icon_new("TrayIcon");
    gtk_widget_set_name(tray_, "TrayIcon Name");
    // Realizing the plug makes it ask the tray manager to dock it, through the realize handler
    // egg_tray_icon_new connects.
    gtk_widget_realize(tray_);
    gtk_window_set_default_size(GTK_WINDOW(tray_), 24, 24);
    gtk_container_set_border_width(GTK_CONTAINER(tray_), 0);
    tooltips_ = gtk_tooltips_new();
    // Sinks the floating tooltips object, so this object holds a reference to it.
    g_object_ref_sink(tooltips_);
    gtk_tooltips_enable(tooltips_);
    gtk_tooltips_set_tip(tooltips_, tray_, "", nullptr);
    // The image has no window of its own, so the event box receives the button presses and
    // releases.
    event_box_ = gtk_event_box_new();
    gtk_container_set_border_width(GTK_CONTAINER(event_box_), 0);
    gtk_container_add(GTK_CONTAINER(tray_), event_box_);
    gtk_container_add(GTK_CONTAINER(event_box_), image_);
    gtk_widget_show_all(tray_);
    signals_.connect(event_box_, "button-press-event", &pel_egg_tray_t::pressed, this);
    signals_.connect(event_box_, "button-release-event", &pel_egg_tray_t::released, this);
}

void pel_egg_tray_t::set_pixbuf(GdkPixbuf* pixbuf) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(image_), pixbuf);
    // A plug that is not realized is realized again, which asks the manager to dock it once more.
    gtk_widget_realize(tray_);
}

void pel_egg_tray_t::set_icon(const pel_pictures::icon_data_t* icon) { set_pixbuf(icon ? icon->pixbuf : nullptr); }

void pel_egg_tray_t::set_tooltip(const std::string& text) { gtk_tooltips_set_tip(tooltips_, tray_, text.c_str(), ""); }

bool pel_egg_tray_t::embedded() const { return gtk_plug_get_embedded(GTK_PLUG(tray_)); }

// The left button acts on its press; every other press is consumed.
gboolean pel_egg_tray_t::pressed(GtkWidget*, GdkEventButton* event, pel_egg_tray_t* self) {
    if (event->button != 1)
        return TRUE;
    self->on_activate();
    return FALSE;
}

// The menu opens when the right button is let go; other releases are consumed.
gboolean pel_egg_tray_t::released(GtkWidget*, GdkEventButton* event, pel_egg_tray_t* self) {
    if (event->button != 3)
        return TRUE;
    self->on_popup(3, 0);
    return FALSE;
}

} // namespace pel
