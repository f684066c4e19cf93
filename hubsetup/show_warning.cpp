#include "hubsetup/show_warning.h"

#include <gtk/gtk.h>

#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

void show_warning(const std::string& text) {
    GtkWindow* parent = widgets.window ? GTK_WINDOW(widgets.window) : nullptr;
    GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text.c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

} // namespace hubsetup
