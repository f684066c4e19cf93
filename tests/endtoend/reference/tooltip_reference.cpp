// tooltip_reference TEXT: a small window at the top left of the screen whose
// tooltip is TEXT, drawn by GTK as it draws every tooltip. Tests that judge a
// program's tooltip from outside compare its picture with this one's.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2)
        return 2;
    // A pop-up: placed where asked without a window manager.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* area = gtk_event_box_new();
    gtk_widget_set_size_request(area, 48, 48);
    gtk_widget_set_tooltip_text(area, argv[1]);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
