/*
 * Chooses the tray variant once. The GtkStatusIcon one is used when GTK is at least 2.16 and its
 * constructor does not throw; otherwise the egg tray client is used. The chosen variant is then
 * wired to the impl's signals in both directions.
 */
#include "desktop/pel_tray_impl.h"

#include <syslog.h>

#include <exception>

#include <libintl.h>

#include "desktop/pel_egg_tray.h"
#include "desktop/pel_gtk_tray.h"
#include "log/pel_log.h"

namespace pel {

pel_tray_t::impl::impl(const char* status_icon_library) {
    if (const char* too_old = gtk_check_version(2, 16, 0)) {
        PEL_LOG(LOG_WARNING, "gtk version too old: " << too_old << ", " << gettext("using bad tray icon"));
    } else {
        try {
            gtk.reset(new pel_gtk_tray_t(status_icon_library));
        } catch (const std::exception& e) {
            gtk.reset();
            PEL_LOG(LOG_WARNING, gettext("using bad tray icon") << " - " << e.what());
        }
    }
    // From here exactly one of gtk and egg is set, which embedded() relies on when it dereferences
    // whichever is non-null.
    if (gtk) {
        connect(*gtk);
    } else {
        egg.reset(new pel_egg_tray_t());
        connect(*egg);
    }
}

bool pel_tray_t::impl::embedded() const { return gtk ? gtk->embedded() : egg->embedded(); }

template <class Variant>
void pel_tray_t::impl::connect(Variant& variant) {
    // The variant lives as long as these signals: plain pointers are enough.
    Variant* v = &variant;
    sig_set_pixbuf.connect([v](GdkPixbuf* p) { v->set_pixbuf(p); });
    sig_set_tooltip.connect([v](const std::string& text) { v->set_tooltip(text); });
    sig_set_icon.connect([v](const pel_pictures::icon_data_t* icon) { v->set_icon(icon); });
    // Events flow back the other way: the variant's activate and popup are re-emitted through the
    // impl's signals, which the facade exposes as on_activate and on_popup.
    variant.on_activate.connect([this] { sig_activate(); });
    variant.on_popup.connect([this](unsigned int button, unsigned int time) { sig_popup(button, time); });
}

} // namespace pel
