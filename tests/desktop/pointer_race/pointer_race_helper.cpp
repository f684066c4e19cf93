// The two sides of the race of a window vanishing under the pointer, for the
// X error filter's test, each a program of its own on the test's display:
//
//   pointer_race_helper walk RACES
//     a GTK program with the filter, as the program starts it, whose label's
//     tooltip changes again and again (each change makes GTK look for the
//     window under the pointer); it prints "walking" once it walks and
//     "met N" when it ends: after RACES walks met a vanished window, or when
//     its standard input ends;
//   pointer_race_helper end-windows ROUNDS
//     a program that ends ROUNDS times with a window over the whole screen
//     (and one in it), which the server destroys at each end.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <gtk/gtk.h>

#include "desktop/x_error_filter.h"

namespace {

XErrorHandler filter = nullptr;
long met = 0;

// Counts the races the filter lets pass, before it judges the error.
int counting(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_QueryPointer)
        ++met;
    return filter(display, error);
}

bool input_ended() {
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0;
}

int walk(long races) {
    if (!gtk_init_check(nullptr, nullptr))
        return 2;
    if (!pel::install_x_error_filter()) {
        std::fprintf(stderr, "pointer_race_helper: the filter was not installed\n");
        return 3;
    }
    filter = XSetErrorHandler(counting);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* label = gtk_label_new("central.example");
    gtk_container_add(GTK_CONTAINER(window), label);
    gtk_widget_show_all(window);
    std::printf("walking\n");
    std::fflush(stdout);
    for (long i = 0; met < races && !input_ended(); ++i) {
        gtk_widget_set_tooltip_text(label, std::to_string(i).c_str());
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }
    std::printf("met %ld\n", met);
    return 0;
}

int end_windows(long rounds) {
    for (long i = 0; i < rounds; ++i) {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return 2;
        const int screen = DefaultScreen(display);
        const unsigned width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
        XSetWindowAttributes above = {};
        above.override_redirect = True;
        const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &above);
        XMapWindow(display, XCreateSimpleWindow(display, window, 0, 0, width, height, 0, 0, 0));
        XMapWindow(display, window);
        XSync(display, False);
        XCloseDisplay(display);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "walk") == 0)
        return walk(std::atol(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "end-windows") == 0)
        return end_windows(std::atol(argv[2]));
    std::fprintf(stderr, "usage: pointer_race_helper walk RACES | end-windows ROUNDS\n");
    return 2;
}
