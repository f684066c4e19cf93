#pragma once
// The text the main window's status bar shows in the running program.
#include <string>

#include "app_child.h"

namespace app_test {

inline std::string status_bar_text() {
    GtkWidget* area = gtk_statusbar_get_message_area(GTK_STATUSBAR(widget("status_bar")));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    std::string out = "<no label>";
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_LABEL(c->data))
            out = gtk_label_get_text(GTK_LABEL(c->data));
    g_list_free(children);
    return out;
}

} // namespace app_test
