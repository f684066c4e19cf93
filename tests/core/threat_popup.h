#pragma once
// The monitor's threat pop-ups in the running program, as a person answers
// them: notifications sent over the real command socket, the pop-up found
// among the program's windows, a row picked and OK pressed.
#include <glade/glade.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app_child.h"
#include "program_socket.h"

namespace app_test {

inline std::string notify(const std::string& path, const std::string& threat, const std::string& noncurable = "no") {
    return send_to_program("notify", {"threat=" + threat, "report=" + path + " infected with EICAR", "path=" + path,
                                      "noncurable=" + noncurable});
}

inline std::vector<GtkWidget*> popups() {
    std::vector<GtkWidget*> found;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
        if (gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
            std::string(gtk_widget_get_name(GTK_WIDGET(w->data))) == "file_action_window")
            found.push_back(GTK_WIDGET(w->data));
    g_list_free(all);
    return found;
}

inline GtkWidget* popup() {
    const std::vector<GtkWidget*> all = popups();
    return all.size() == 1 ? all[0] : nullptr;
}

inline GtkWidget* part(GtkWidget* window, const char* name) {
    return glade_xml_get_widget(glade_get_widget_tree(window), name);
}

inline std::string shown_path(GtkWidget* window) {
    return gtk_label_get_text(GTK_LABEL(part(window, "object_information")));
}

inline bool popup_for(const std::string& path) {
    return run_until([&] { return popup() && shown_path(popup()) == path; });
}

// Picks the row of the combo box shown, ticks the box for all files or not
// and presses OK, as a person would.
inline void answer(GtkWidget* window, int row, bool for_all) {
    GtkWidget* combo = part(window, "actions_combobox_with_cure");
    if (!visible(combo))
        combo = part(window, "actions_combobox");
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), row);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(part(window, "for_all_files_checkbutton")), for_all);
    gtk_button_clicked(GTK_BUTTON(part(window, "ok_button")));
}

} // namespace app_test
