#pragma once
// A shown top-level window with a vertical box, for putting the controls
// under test on the screen.
#include <gtk/gtk.h>

#include "base/gtk_test_support.h"

class test_window_t {
public:
    // GTK is initialised first: fixtures make their window before SetUp.
    test_window_t()
        : ready(gtk_test_ready()), window(gtk_window_new(GTK_WINDOW_TOPLEVEL)), box(gtk_vbox_new(FALSE, 4)) {
        gtk_window_set_default_size(GTK_WINDOW(window), 420, 320);
        gtk_container_add(GTK_CONTAINER(window), box);
    }
    ~test_window_t() { gtk_widget_destroy(window); }
    test_window_t(const test_window_t&) = delete;
    test_window_t& operator=(const test_window_t&) = delete;

    // Packs the widget and returns it.
    template <typename W>
    W* add(W* widget, bool expand = false) {
        gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(widget), expand, TRUE, 0);
        return widget;
    }
    void show() {
        gtk_widget_show_all(window);
        pump_events();
    }

    bool ready;
    GtkWidget* window;
    GtkWidget* box;
};
