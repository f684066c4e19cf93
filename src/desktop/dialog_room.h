#pragma once
// What a dialog that must stay whole on the screen is fitted by: the room
// the work area leaves it, the sizes its widgets ask for, the metrics of
// its text, and its place, centred in the work area. GTK thread only.
#include <gtk/gtk.h>

namespace pel {

// The work area of the monitor where the pointer is (work_area.h), and the
// room it leaves a dialog inside a window manager's frame (its borders, and
// its title bar above).
struct dialog_room_t {
    explicit dialog_room_t(GtkWindow* dialog);
    GdkRectangle area;
    int width;
    int height;
};

// The size the widget asks for now.
GtkRequisition requested(GtkWidget* widget);

// The metrics of the font the widget draws its text in, as it is drawn
// (the styles a dialog takes when realized).
class font_size_t {
public:
    explicit font_size_t(GtkWidget* widget);
    // The width of `chars` average characters.
    int width(int chars) const { return PANGO_PIXELS(char_width_ * chars); }
    // The height of `lines` lines.
    int height(int lines) const { return PANGO_PIXELS(line_height_ * lines); }

private:
    int char_width_;
    int line_height_;
};

// The dialog as large as it asks, centred in the area.
void centre_in(GtkWindow* dialog, const GdkRectangle& area);

} // namespace pel
