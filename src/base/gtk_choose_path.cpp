#include <libintl.h>

#include "base/gtk_helpers.h"
#include "base/gtk_thread_check.h"

namespace {

const char* chooser_title(int mode) {
    switch (mode) {
    case 0:
        return gettext("Open file");
    case 1:
        return gettext("Save file");
    case 2:
        return gettext("Open directory");
    case 3:
        return gettext("Create directory");
    default:
        return gettext("Choose path");
    }
}

} // namespace

extern "C" {

std::string pel_gtk_choose_path(const std::string& path, int mode) {
    PEL_ASSERT_GTK_THREAD();
    std::string result = path;
    // The mode is the chooser's action: 0 open, 1 save, 2 select folder,
    // 3 create folder.
    GtkWidget* dialog;
    if (mode == 2) {
        dialog = gtk_file_chooser_dialog_new(chooser_title(mode), nullptr, GtkFileChooserAction(mode), GTK_STOCK_CANCEL,
                                             GTK_RESPONSE_CANCEL, GTK_STOCK_APPLY, 1, GTK_STOCK_OPEN,
                                             GTK_RESPONSE_ACCEPT, nullptr);
    } else {
        const bool saving = mode == 1 || mode == 3;
        dialog = gtk_file_chooser_dialog_new(chooser_title(mode), nullptr, GtkFileChooserAction(mode), GTK_STOCK_CANCEL,
                                             GTK_RESPONSE_CANCEL, saving ? GTK_STOCK_SAVE : GTK_STOCK_OPEN,
                                             GTK_RESPONSE_ACCEPT, nullptr);
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (!path.empty()) {
        if (mode == 1 || mode == 3)
            gtk_file_chooser_set_current_name(chooser, path.c_str());
        gtk_file_chooser_set_filename(chooser, path.c_str());
    }
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response == GTK_RESPONSE_ACCEPT || response == 1) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            result = name;
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    return result;
}

void pel_gtk_set_entry_by_filedialog(GtkEntry* entry, int mode) {
    PEL_ASSERT_GTK_THREAD();
    const gchar* text = gtk_entry_get_text(entry);
    const std::string chosen = pel_gtk_choose_path(text ? text : "", mode);
    gtk_entry_set_text(entry, chosen.c_str());
}

} // extern "C"
