#include "desktop/x_error_filter.h"

#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

// GTK finds the window under the pointer (for tooltips, when a widget's
// tooltip changes, and when a grab ends, a menu's say) by asking the server for
// the child under the pointer one window at a time, from the root down, with
// the server grabbed. The grab holds back the requests of other programs but
// not their end: the server destroys the windows of a program that ends even
// then. A menu, tooltip or dialog of another program that goes with its
// program while it lies under the pointer makes the next query fail with
// BadWindow, which GDK's handler makes fatal, on any desktop. Such a query only
// reads: the window's being gone only means that no window of ours lies there.
//
// Letting the error pass is not enough. Xlib leaves the child as it was when a
// query fails, and GTK's walk, which asks next about the child it got last,
// would ask about the vanished window forever with the server grabbed: the
// whole display would hang instead of the program ending. The program therefore
// has an XQueryPointer of its own, which the libraries find before Xlib's (an
// executable's symbols come first), and which reports a failed query as one
// with no child: the walk ends where the window vanished, as at a window with
// nothing under the pointer.

namespace {

using query_pointer_t = Bool (*)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*);

XErrorHandler gdk_handler = nullptr;

int filter(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_QueryPointer)
        return 0;
    return gdk_handler(display, error);
}

} // namespace

extern "C" Bool XQueryPointer(Display* display, Window window, Window* root, Window* child, int* root_x, int* root_y,
                              int* win_x, int* win_y, unsigned int* mask) {
    static const auto xlib = reinterpret_cast<query_pointer_t>(dlsym(RTLD_NEXT, "XQueryPointer"));
    if (xlib(display, window, root, child, root_x, root_y, win_x, win_y, mask))
        return True;
    // None also where the pointer is on another screen, as the server says.
    *child = None;
    return False;
}

namespace pel {

bool install_x_error_filter() {
    static const bool installed = [] {
        if (dlsym(RTLD_DEFAULT, "XQueryPointer") != reinterpret_cast<void*>(&XQueryPointer))
            return false;
        gdk_handler = XSetErrorHandler(filter);
        return true;
    }();
    return installed;
}

} // namespace pel
