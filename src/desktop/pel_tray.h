#pragma once
// The program's icon in the desktop's notification area. Copies drive the
// same icon; the icon goes when the last copy does.
#include <string>

#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>

#include "desktop/pel_pictures.h"
#include "desktop/tray_signals.h"

namespace pel {

class pel_tray_t {
public:
    class impl;

    // A GtkStatusIcon when its functions are found in the running program,
    // our own System Tray client otherwise.
    pel_tray_t();
    // The same, looking the GtkStatusIcon functions up in `status_icon_library`
    // (null: the running program).
    explicit pel_tray_t(const char* status_icon_library);

    // A null record image clears the icon.
    void set_icon(const pel_pictures::icon_data_t* icon);
    void set_pixbuf(GdkPixbuf* pixbuf);
    void set_tooltip(const std::string& text);
    // Kept for the implementations, none of which uses it: the application
    // pops its menu up itself on on_popup.
    void set_menu(const GtkMenu* menu);
    // Whether the icon sits in a desktop tray now. Without one, a window
    // hidden "into the tray" could not be brought back.
    bool embedded() const;

private:
    boost::shared_ptr<impl> impl_;

public:
    tray_activate_signal_t& on_activate;
    tray_popup_signal_t& on_popup;
};

} // namespace pel
