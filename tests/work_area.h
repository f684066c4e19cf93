#pragma once
// The work area a desktop leaves of a 1024x768 screen (a panel of 32 pixels
// above and one below), said on the display's root window as a window
// manager says it, and whether a widget lies whole within it. For tests on
// a display of their own: the property stays while the test holds the
// display open.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace kavex_test {

const GdkRectangle work_area = {0, 32, 1024, 704};

inline void set_work_area() {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const long area[4] = {work_area.x, work_area.y, work_area.width, work_area.height};
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
    XSync(display, False);
}

// The widget's place on the screen.
inline GdkRectangle on_screen(GtkWidget* w) {
    GtkWidget* top = gtk_widget_get_toplevel(w);
    gint ox = 0, oy = 0, x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    return GdkRectangle{ox + x, oy + y, a.width, a.height};
}

inline ::testing::AssertionResult within_work_area(GtkWidget* w, const char* name) {
    const GdkRectangle r = on_screen(w);
    if (r.width > 0 && r.height > 0 && r.x >= work_area.x && r.y >= work_area.y &&
        r.x + r.width <= work_area.x + work_area.width && r.y + r.height <= work_area.y + work_area.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << " lies at " << r.x << "," << r.y << " " << r.width << "x"
                                         << r.height << ", out of the work area";
}

} // namespace kavex_test
