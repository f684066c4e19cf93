/*
 * Gives the part of the screen a window may take: the geometry of the monitor under the pointer,
 * narrowed to the window manager's work area of the current desktop when it reports one that
 * overlaps it. root_property_t reads one 32-bit CARDINAL property of the root window and frees it
 * on destruction. desktop_work_area uses it twice, first for the current desktop's index and then
 * for the work-area list.
 */
#include "desktop/work_area.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace pel {

namespace {

// A 32-bit property of the root window, as Xlib gives it (longs);
// nothing when the window manager does not set it.
struct root_property_t {
    root_property_t(GdkScreen* screen, const char* name) {
        Display* display = GDK_SCREEN_XDISPLAY(screen);
        Atom type = None;
        int format = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)),
                               XInternAtom(display, name, False), 0, 1024, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            type == XA_CARDINAL && format == 32)
            values = reinterpret_cast<long*>(data);
        else if (data)
            XFree(data);
        // Readers check only count, so any failed or mistyped read leaves it at zero.
        if (!values)
            count = 0;
    }
    ~root_property_t() {
        if (values)
            XFree(values);
    }
    root_property_t(const root_property_t&) = delete;
    root_property_t& operator=(const root_property_t&) = delete;

    long* values = nullptr;
    unsigned long count = 0;
};

// The desktop's work area of the current desktop, when the window manager
// says it.
bool desktop_work_area(GdkScreen* screen, GdkRectangle& area) {
    const root_property_t current(screen, "_NET_CURRENT_DESKTOP");
    // A missing or negative index falls back to desktop 0.
    const unsigned long desktop = current.count > 0 && current.values[0] >= 0 ? current.values[0] : 0;
    const root_property_t areas(screen, "_NET_WORKAREA");
    // The property holds four values (x, y, width, height) per desktop: desktop 2 needs at least
    // 12 values and is read from index 8.
    if (areas.count < 4 * (desktop + 1))
        return false;
    const long* a = areas.values + 4 * desktop;
    if (a[2] <= 0 || a[3] <= 0)
        return false;
    area.x = static_cast<int>(a[0]);
    area.y = static_cast<int>(a[1]);
    area.width = static_cast<int>(a[2]);
    area.height = static_cast<int>(a[3]);
    return true;
}

} // namespace

GdkRectangle work_area_at_pointer(GdkScreen* screen) {
    gint x = 0, y = 0;
    GdkScreen* pointer_screen = nullptr;
    gdk_display_get_pointer(gdk_screen_get_display(screen), &pointer_screen, &x, &y, nullptr);
    // With the pointer on another screen, monitor 0 is used.
    const gint monitor = pointer_screen == screen ? gdk_screen_get_monitor_at_point(screen, x, y) : 0;
    GdkRectangle area;
    gdk_screen_get_monitor_geometry(screen, monitor, &area);
    GdkRectangle desktop;
    GdkRectangle both;
    // When the two rectangles do not intersect, the monitor geometry stays as it is.
    if (desktop_work_area(screen, desktop) && gdk_rectangle_intersect(&area, &desktop, &both))
        area = both;
    return area;
}

} // namespace pel
