/*
 * Resizes the form's main window to about the same area at a 1.3 : 1 aspect, then shows it on
 * request.
 */
#include "desktop/fit_main_window.h"

#include <cmath>
#include <cstdint>

#include "base/glade_xml.h"
#include "base/gtk_thread_check.h"

namespace pel {

void fitted_size(int w, int h, int& fitted_w, int& fitted_h) {
    const std::int32_t area = w * h;
    // 800 x 600: area 480000, divided by 1.3 gives 369230.8, root 607.6, so 607 high and 789 wide.
    const std::uint64_t height = static_cast<std::uint64_t>(std::sqrt(area / 1.3));
    const std::uint64_t width = static_cast<std::uint64_t>(height * 1.3);
    fitted_w = static_cast<int>(width);
    fitted_h = static_cast<int>(height);
}

void fit_main_window(const glade_xml_t& xml, bool show) {
    PEL_ASSERT_GTK_THREAD();
    GtkWidget* window = xml.get("window1");
    gint w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    int fitted_w = 0, fitted_h = 0;
    fitted_size(w, h, fitted_w, fitted_h);
    gtk_window_resize(GTK_WINDOW(window), fitted_w, fitted_h);
    if (show)
        gtk_widget_show(window);
}

} // namespace pel
