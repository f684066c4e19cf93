#pragma once
// The About box of the main form: version, date of the virus bases and the
// number of virus records the scanning daemon knows.
#include <gtk/gtk.h>

namespace pel {

// Fills the version and bases labels at once; the records label follows
// about three seconds later from a thread of its own, which gives the daemon
// time to come up. GTK thread only; never throws.
void update_about();

} // namespace pel

// The Help menu's About item and the box's own answers, bound by name from
// the main form. The box is kept for the next time: any answer, and the
// window manager's close, only hide it.
extern "C" {
G_MODULE_EXPORT void pel_show_about(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_about_response(GtkDialog* dialog, gint response, gpointer data);
G_MODULE_EXPORT gboolean pel_about_delete(GtkWidget* dialog, GdkEvent* event, gpointer data);
} // extern "C"
