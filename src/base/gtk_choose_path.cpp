#include <libintl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/display_name.h"
#include "base/chooser_folder.h"
#include "base/gtk_helpers.h"
#include "base/gtk_thread_check.h"
#include "base/kept_chooser.h"
#include "base/path_utils.h"

namespace {

const int mode_save = 1;
const int mode_folder = 2;
const int mode_create_folder = 3;
const gint response_apply = 1;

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

// The chooser asks for a name, which need not exist.
bool names_new(int mode) { return mode == mode_save || mode == mode_create_folder; }

bool accepts(gint response) { return response == GTK_RESPONSE_ACCEPT || response == response_apply; }

// What is wrong with choosing `path` as a folder; null when nothing is.
const char* not_a_folder(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? nullptr : gettext("Selected path is not a directory");
    return errno == ENOENT || errno == ENOTDIR ? gettext("Path does not exist") : std::strerror(errno);
}

// A folder typed into the location field that is not there: GTK would hand
// it back as it is, or make it on the spot. It is refused with a message
// over the chooser, which stays open. Runs first on a click of Open or Apply
// (Enter in the field clicks the default button), before the dialog sees a
// response.
void refuse_missing_folder(GtkButton* button, GtkWidget* dialog) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (!name)
        return;
    const std::string path = name;
    g_free(name);
    const char* problem = not_a_folder(path);
    if (!problem)
        return;
    g_signal_stop_emission_by_name(button, "clicked");
    GtkWidget* message =
        gtk_message_dialog_new(GTK_WINDOW(dialog), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", problem);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message), "%s", pel_utils::display_path(path).c_str());
    gtk_dialog_run(GTK_DIALOG(message));
    gtk_widget_destroy(message);
}

// A button as gtk_dialog_add_button makes it; a folder is checked by a
// handler that runs before the dialog's own.
void add_button(GtkWidget* dialog, const char* stock, gint response, bool checks_folder) {
    GtkWidget* button = gtk_button_new_from_stock(stock);
    gtk_widget_set_can_default(button, TRUE);
    if (checks_folder)
        g_signal_connect(button, "clicked", G_CALLBACK(refuse_missing_folder), dialog);
    gtk_widget_show(button);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, response);
}

// Presets the chooser on `path`. It always opens at a real folder: the one
// holding the path, the nearest existing one above it, or the home folder.
// What an earlier question left in a kept chooser (a selection, a name) is
// cleared first.
void preset(GtkFileChooser* chooser, const std::string& path, int mode) {
    const bool saving = names_new(mode);
    gtk_file_chooser_unselect_all(chooser);
    if (saving)
        gtk_file_chooser_set_current_name(chooser, "");
    const std::string folder = pel_utils::chooser_folder(path);
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (path.empty())
        return;
    if (folder == pel_utils::dir_name(path)) {
        if (saving)
            gtk_file_chooser_set_current_name(chooser, path.c_str());
        gtk_file_chooser_set_filename(chooser, path.c_str());
    } else if (saving) {
        // The folder is gone: the name is offered in the one shown.
        gtk_file_chooser_set_current_name(chooser, pel_utils::base_name(path).c_str());
    }
}

} // namespace

extern "C" {

std::string pel_gtk_choose_path(const std::string& path, int mode) {
    PEL_ASSERT_GTK_THREAD();
    std::string result = path;
    // The mode is the chooser's action: 0 open, 1 save, 2 select folder,
    // 3 create folder.
    GtkWidget* dialog = pel_utils::kept_chooser("choose_path " + std::to_string(mode), [mode] {
        GtkWidget* made =
            gtk_file_chooser_dialog_new(chooser_title(mode), nullptr, GtkFileChooserAction(mode), nullptr, nullptr);
        add_button(made, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, false);
        if (mode == mode_folder) {
            add_button(made, GTK_STOCK_APPLY, response_apply, true);
            add_button(made, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, true);
        } else {
            add_button(made, names_new(mode) ? GTK_STOCK_SAVE : GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, false);
        }
        return made;
    });
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    preset(chooser, path, mode);
    if (accepts(gtk_dialog_run(GTK_DIALOG(dialog)))) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            result = name;
            g_free(name);
        }
    }
    gtk_widget_hide(dialog);
    return result;
}

void pel_gtk_set_entry_by_filedialog(GtkEntry* entry, int mode) {
    PEL_ASSERT_GTK_THREAD();
    const gchar* text = gtk_entry_get_text(entry);
    const std::string chosen = pel_gtk_choose_path(text ? text : "", mode);
    gtk_entry_set_text(entry, chosen.c_str());
}

} // extern "C"
