#pragma once
// File choosers that are hidden after their question instead of destroyed.
// GTK 2's chooser builds its path bar through a chain of asynchronous
// look-ups whose callbacks use the path bar without holding it: a chooser
// destroyed while the chain runs (closed right after it opened, or on a busy
// machine or a slow disk) has a late callback work on the freed path bar,
// which GTK reports as criticals if nothing worse happens. A hidden chooser
// stays alive; GTK cancels its own work when it is hidden and starts afresh
// when it is shown again. GTK thread only.
#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace pel_utils {

// A chooser dialog of the kind `kind` that is not in use: one kept from an
// earlier question, or a new one made by `make` and kept from now on. The
// caller hides it (gtk_widget_hide) when its question is over and never
// destroys it.
GtkWidget* kept_chooser(const std::string& kind, const std::function<GtkWidget*()>& make);

} // namespace pel_utils
