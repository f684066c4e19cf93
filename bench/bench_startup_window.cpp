// The start-up benchmark's baseline: the least a GTK 2 and libglade program
// does to show the main window of the same form.
//
//   bench_startup_window FORM.glade
#include <cstdio>

#include <glade/glade.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_startup_window FORM.glade\n");
        return 2;
    }
    GladeXML* form = glade_xml_new(argv[1], nullptr, nullptr);
    GtkWidget* window = form ? glade_xml_get_widget(form, "window1") : nullptr;
    if (!window) {
        std::fprintf(stderr, "cannot load window1 from %s\n", argv[1]);
        return 1;
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show(window);
    gtk_main();
    return 0;
}
