/*
 * Fits a dialog to the screen: dialog_room_t takes the work area under the pointer less a frame
 * allowance, requested and font_size_t give the sizes to fit into it, and centre_in sizes and
 * places the dialog last.
 */
#include "desktop/dialog_room.h"

#include <algorithm>

#include "desktop/work_area.h"

namespace pel {

namespace {

// A 1920 x 1050 work area leaves a 1904 x 1002 room.
const int frame_width = 16;
const int frame_height = 48;

} // namespace

dialog_room_t::dialog_room_t(GtkWindow* dialog)
    : area(work_area_at_pointer(gtk_window_get_screen(dialog))),
      width(area.width - frame_width),
      height(area.height - frame_height) {}

GtkRequisition requested(GtkWidget* widget) {
    GtkRequisition size;
    gtk_widget_size_request(widget, &size);
    return size;
}

font_size_t::font_size_t(GtkWidget* widget) {
    PangoContext* context = gtk_widget_get_pango_context(widget);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, gtk_widget_get_style(widget)->font_desc,
                                                          pango_context_get_language(context));
    char_width_ = pango_font_metrics_get_approximate_char_width(metrics);
    // Ascent plus descent, kept in Pango units until PANGO_PIXELS converts them.
    line_height_ = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
}

void centre_in(GtkWindow* dialog, const GdkRectangle& area) {
    const GtkRequisition size = requested(GTK_WIDGET(dialog));
    gtk_window_resize(dialog, size.width, size.height);
    // max(0, ...) keeps a dialog larger than the area at its left or top edge rather than beyond
    // it.
    gtk_window_move(dialog, area.x + std::max(0, (area.width - size.width) / 2),
                    area.y + std::max(0, (area.height - size.height) / 2));
}

} // namespace pel
