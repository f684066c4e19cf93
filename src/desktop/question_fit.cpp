#include "desktop/question_fit.h"

#include <algorithm>

#include "desktop/dialog_room.h"

namespace pel {

namespace {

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
    const dialog_room_t room(dialog);
    GtkWidget* whole = GTK_WIDGET(dialog);
    const font_size_t font(GTK_WIDGET(label));

    // The width the label wraps at: about eighty characters, less what the
    // dialog would pass the screen's width by, never below twenty.
    const int wanted = font.width(80);
    size_text(scrolled, label, wanted, -1);
    const int over = requested(whole).width - room.width;
    const int width = over > 0 ? std::max(font.width(20), wanted - over) : wanted;

    // The text's height at that width, bounded by what the other widgets
    // leave of the screen's height, never below three lines.
    const int full = size_text(scrolled, label, width, -1);
    const int others = requested(whole).height - requested(scrolled).height;
    size_text(scrolled, label, width, std::min(full, std::max(font.height(3), room.height - others)));

    // From the top of the text, centred in the work area.
    GtkAdjustment* down = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    gtk_adjustment_set_value(down, gtk_adjustment_get_lower(down));
    centre_in(dialog, room.area);
}

} // namespace pel
