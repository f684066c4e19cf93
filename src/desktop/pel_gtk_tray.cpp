/*
 * Wraps a GtkStatusIcon whose functions come from the loaded library: the constructor binds them
 * and creates the icon, and its activate and popup-menu signals pass on to on_activate and
 * on_popup.
 */
#include "desktop/pel_gtk_tray.h"

#include <syslog.h>

#include <libintl.h>

#include "log/pel_log.h"

namespace pel {

pel_gtk_tray_t::pel_gtk_tray_t(const char* library) : loader_(library, RTLD_LAZY) {
    loader_.bind(&status_icon_new_, "gtk_status_icon_new");
    loader_.bind(&set_from_pixbuf_, "gtk_status_icon_set_from_pixbuf");
    icon_.reset(status_icon_new_());
    try {
        // The title is optional: when its function is missing the icon has no title and only a
        // debug line is logged.
        loader_.bind(&set_title_, "gtk_status_icon_set_title");
        set_title_(icon_.get(), gettext("Kavex for Linux"));
    } catch (const std::exception&) {
        PEL_LOG(LOG_DEBUG, "gtk_status_icon_set_title not found");
    }
    try {
        // Left null when missing, which makes embedded() report true.
        loader_.bind(&is_embedded_, "gtk_status_icon_is_embedded");
    } catch (const std::exception&) {
        PEL_LOG(LOG_DEBUG, "gtk_status_icon_is_embedded not found");
    }
    signals_.connect(icon_.get(), "activate", &pel_gtk_tray_t::activated, this);
    signals_.connect(icon_.get(), "popup-menu", &pel_gtk_tray_t::popup, this);
}

void pel_gtk_tray_t::set_pixbuf(GdkPixbuf* pixbuf) { set_from_pixbuf_(icon_.get(), pixbuf); }

void pel_gtk_tray_t::set_icon(const pel_pictures::icon_data_t* icon) { set_pixbuf(icon ? icon->pixbuf : nullptr); }

void pel_gtk_tray_t::set_tooltip(const std::string& text) {
    // gtk_check_version returns null from GTK 2.16 on, the first with the tooltip-text property;
    // an older GTK shows no tooltip.
    if (!gtk_check_version(2, 16, 0))
        g_object_set(icon_.get(), "tooltip-text", text.c_str(), nullptr);
}

bool pel_gtk_tray_t::embedded() const { return !is_embedded_ || is_embedded_(icon_.get()); }

void pel_gtk_tray_t::activated(GtkStatusIcon*, pel_gtk_tray_t* self) { self->on_activate(); }

void pel_gtk_tray_t::popup(GtkStatusIcon*, guint button, guint time, pel_gtk_tray_t* self) {
    self->on_popup(button, time);
}

} // namespace pel
