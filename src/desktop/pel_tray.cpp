/*
 * Forwards every setter of the facade to the matching impl signal, to which the chosen variant is
 * connected. The public signal references are bound to the impl's own signals in the initializer
 * list, which works because impl_ is declared, and so built, before them.
 */
#include "desktop/pel_tray.h"

#include "desktop/pel_tray_impl.h"

namespace pel {

pel_tray_t::pel_tray_t() : pel_tray_t(nullptr) {}

pel_tray_t::pel_tray_t(const char* status_icon_library)
    : impl_(new impl(status_icon_library)), on_activate(impl_->sig_activate), on_popup(impl_->sig_popup) {}

void pel_tray_t::set_icon(const pel_pictures::icon_data_t* icon) { impl_->sig_set_icon(icon); }

void pel_tray_t::set_pixbuf(GdkPixbuf* pixbuf) { impl_->sig_set_pixbuf(pixbuf); }

void pel_tray_t::set_tooltip(const std::string& text) { impl_->sig_set_tooltip(text); }

void pel_tray_t::set_menu(const GtkMenu* menu) { impl_->sig_set_menu(menu); }

bool pel_tray_t::embedded() const { return impl_->embedded(); }

} // namespace pel
