#pragma once
// The tray icon as a GtkStatusIcon. Its functions are looked up at run time,
// so that the program also starts with a GTK that lacks them.
#include <memory>
#include <string>

#include <boost/noncopyable.hpp>
#include <gtk/gtk.h>

#include "base/dl_loader.h"
#include "base/gsignals_holder.h"
#include "desktop/pel_pictures.h"
#include "desktop/tray_signals.h"

namespace pel {

class pel_gtk_tray_t : private boost::noncopyable {
public:
    // Looks the functions up in `library` (null: the running program); throws
    // std::exception when a function other than the title's is missing.
    explicit pel_gtk_tray_t(const char* library);

    void set_pixbuf(GdkPixbuf* pixbuf);
    void set_icon(const pel_pictures::icon_data_t* icon);
    void set_tooltip(const std::string& text);
    // True also when GTK cannot tell (no gtk_status_icon_is_embedded).
    bool embedded() const;

    tray_activate_signal_t on_activate;
    tray_popup_signal_t on_popup;

private:
    struct unref_t {
        void operator()(GtkStatusIcon* icon) const { g_object_unref(icon); }
    };

    static void activated(GtkStatusIcon*, pel_gtk_tray_t* self);
    static void popup(GtkStatusIcon*, guint button, guint time, pel_gtk_tray_t* self);

    // Declared in the order they must go in reverse: the handlers are
    // disconnected, then the icon released, then the library closed.
    dl_loader_t loader_;
    std::unique_ptr<GtkStatusIcon, unref_t> icon_;
    gsignals_holder_t signals_;
    GtkStatusIcon* (*status_icon_new_)() = nullptr;
    void (*set_from_pixbuf_)(GtkStatusIcon*, GdkPixbuf*) = nullptr;
    void (*set_title_)(GtkStatusIcon*, const gchar*) = nullptr;
    gboolean (*is_embedded_)(GtkStatusIcon*) = nullptr;
};

} // namespace pel
