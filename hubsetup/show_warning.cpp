#include "hubsetup/show_warning.h"

#include <gtk/gtk.h>

#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

namespace {

// The box being shown, whose own loop holds the dialog's until it closes.
GtkWidget* open_box = nullptr;

} // namespace

void show_warning(const std::string& text) {
    GtkWindow* parent = widgets.window ? GTK_WINDOW(widgets.window) : nullptr;
    GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text.c_str());
    GtkWidget* const outer = open_box;
    open_box = box;
    gtk_dialog_run(GTK_DIALOG(box));
    open_box = outer;
    gtk_widget_destroy(box);
}

void close_open_box() {
    if (open_box)
        gtk_dialog_response(GTK_DIALOG(open_box), GTK_RESPONSE_DELETE_EVENT);
}

} // namespace hubsetup
