#pragma once
// The tray's implementation: the signals the facade emits and the variant
// chosen once, at construction, that shows the icon.
#include <string>

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <gtk/gtk.h>

#include "desktop/pel_pictures.h"
#include "desktop/pel_tray.h"
#include "desktop/tray_signals.h"

namespace pel {

class pel_gtk_tray_t;
class pel_egg_tray_t;

class pel_tray_t::impl : private boost::noncopyable {
public:
    explicit impl(const char* status_icon_library);

    // True on a Unity desktop whose panel keeps this program out of its
    // notification area. Never throws; the variant choice does not use it.
    static bool need_use_app_indicator();

    bool embedded() const;

    boost::shared_ptr<pel_gtk_tray_t> gtk;
    boost::shared_ptr<pel_egg_tray_t> egg;
    boost::signals2::signal<void(GdkPixbuf*)> sig_set_pixbuf;
    boost::signals2::signal<void(const std::string&)> sig_set_tooltip;
    boost::signals2::signal<void(const pel_pictures::icon_data_t*)> sig_set_icon;
    boost::signals2::signal<void(const GtkMenu*)> sig_set_menu;
    tray_activate_signal_t sig_activate;
    tray_popup_signal_t sig_popup;

private:
    template <class Variant>
    void connect(Variant& variant);
};

} // namespace pel
