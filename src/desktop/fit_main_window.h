#pragma once
#include <gtk/gtk.h>

namespace pel {

class glade_xml_t;

// The size of about the same area as w x h with the aspect 1.3 : 1.
void fitted_size(int w, int h, int& fitted_w, int& fitted_h);

// Gives "window1" of the form that size, and shows it when `show` is true.
void fit_main_window(const glade_xml_t& xml, bool show);

} // namespace pel
