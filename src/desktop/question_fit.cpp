#include "desktop/question_fit.h"

#include <algorithm>

#include "desktop/work_area.h"

namespace pel {

namespace {

// Room kept beside the dialog for a window manager's frame: its borders,
// and its title bar above.
const int frame_width = 16;
const int frame_height = 48;

// The metrics of the label's font, as it is drawn.
PangoFontMetrics* metrics_of(GtkLabel* label) {
    GtkWidget* widget = GTK_WIDGET(label);
    PangoContext* context = gtk_widget_get_pango_context(widget);
    return pango_context_get_metrics(context, gtk_widget_get_style(widget)->font_desc,
                                     pango_context_get_language(context));
}

// The width of `chars` average characters in the label's font.
int text_width(GtkLabel* label, int chars) {
    PangoFontMetrics* metrics = metrics_of(label);
    const int width = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics) * chars);
    pango_font_metrics_unref(metrics);
    return width;
}

// The height of `lines` lines of it.
int text_height(GtkLabel* label, int lines) {
    PangoFontMetrics* metrics = metrics_of(label);
    const int height =
        PANGO_PIXELS((pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) * lines);
    pango_font_metrics_unref(metrics);
    return height;
}

GtkRequisition requested(GtkWidget* widget) {
    GtkRequisition size;
    gtk_widget_size_request(widget, &size);
    return size;
}

// The label wrapped at `width`, and the scrolled window `height` high (the
// whole text's height when -1). Returns the whole text's height, with the
// padding around the label.
int size_text(GtkWidget* scrolled, GtkLabel* label, int width, int height) {
    // GTK 2 wraps a label at its requested width, but keeps the lines it
    // made for the width before: turning the wrap off and on makes them
    // anew.
    gtk_widget_set_size_request(GTK_WIDGET(label), width, -1);
    gtk_label_set_line_wrap(label, FALSE);
    gtk_label_set_line_wrap(label, TRUE);
    const int full = requested(gtk_bin_get_child(GTK_BIN(scrolled))).height;
    gtk_widget_set_size_request(scrolled, -1, height < 0 ? full : height);
    return full;
}

} // namespace

void fit_question(GtkWindow* dialog, GtkWidget* scrolled, GtkLabel* label) {
    // Measured in the styles the dialog is drawn in, which it takes when
    // realized: before, its scroll bar and fonts have GTK's defaults.
    gtk_widget_realize(GTK_WIDGET(dialog));
    const GdkRectangle area = work_area_at_pointer(gtk_window_get_screen(dialog));
    const int room_width = area.width - frame_width;
    const int room_height = area.height - frame_height;
    GtkWidget* whole = GTK_WIDGET(dialog);

    // The width the label wraps at: about eighty characters, less what the
    // dialog would pass the screen's width by, never below twenty.
    const int wanted = text_width(label, 80);
    size_text(scrolled, label, wanted, -1);
    const int over = requested(whole).width - room_width;
    const int width = over > 0 ? std::max(text_width(label, 20), wanted - over) : wanted;

    // The text's height at that width, bounded by what the other widgets
    // leave of the screen's height, never below three lines.
    const int full = size_text(scrolled, label, width, -1);
    const int others = requested(whole).height - requested(scrolled).height;
    size_text(scrolled, label, width, std::min(full, std::max(text_height(label, 3), room_height - others)));

    // From the top of the text, centred in the work area.
    GtkAdjustment* down = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    gtk_adjustment_set_value(down, gtk_adjustment_get_lower(down));
    const GtkRequisition size = requested(whole);
    gtk_window_resize(dialog, size.width, size.height);
    gtk_window_move(dialog, area.x + std::max(0, (area.width - size.width) / 2),
                    area.y + std::max(0, (area.height - size.height) / 2));
}

} // namespace pel
