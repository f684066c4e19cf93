#include "hubsetup/key_file_view.h"

#include <libintl.h>
#include <sys/stat.h>

#include <gtk/gtk.h>

#include "base/chooser_folder.h"
#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

namespace {

// The key file read at start is not known, and the person chose none since.
bool unknown = false;

void show_beside(const std::string& text) {
    gtk_label_set_text(GTK_LABEL(widgets.key_missing_label), text.c_str());
    gtk_widget_show(widgets.key_missing_box);
}

void refresh() {
    const std::string path = key_file();
    // Clear stays at hand for an unknown key file: it is how a person says
    // "none".
    gtk_widget_set_sensitive(widgets.key_clear_button, !path.empty() || unknown);
    if (unknown) {
        show_beside(gettext("The key file could not be read. Choose it, or press Clear for none."));
        return;
    }
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) == 0) {
        gtk_widget_hide(widgets.key_missing_box);
        return;
    }
    gchar* shown = g_filename_display_name(path.c_str());
    show_beside(std::string(gettext("This key file no longer exists:")) + "\n" + shown);
    g_free(shown);
}

void selection_changed(GtkFileChooser*, gpointer) { refresh(); }

// The person chose a file in the chooser's own dialog.
void file_set(GtkFileChooserButton*, gpointer) {
    unknown = false;
    refresh();
}

void clear_clicked(GtkButton*, gpointer) {
    unknown = false;
    gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(widgets.filechooser));
    refresh();
}

} // namespace

void watch_key_file() {
    g_signal_connect(widgets.filechooser, "selection-changed", G_CALLBACK(selection_changed), nullptr);
    g_signal_connect(widgets.filechooser, "file-set", G_CALLBACK(file_set), nullptr);
    g_signal_connect(widgets.key_clear_button, "clicked", G_CALLBACK(clear_clicked), nullptr);
    refresh();
}

void set_key_file(const std::string& path) {
    unknown = false;
    pel_utils::open_chooser_near(GTK_FILE_CHOOSER(widgets.filechooser), path);
    if (!path.empty())
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(widgets.filechooser), path.c_str());
    // The chooser's own signal of the change comes later.
    refresh();
}

void set_key_file_unread() {
    pel_utils::open_chooser_near(GTK_FILE_CHOOSER(widgets.filechooser), std::string());
    unknown = true;
    refresh();
}

bool key_file_known() { return !unknown; }

std::string key_file() {
    std::string path;
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widgets.filechooser))) {
        path = name;
        g_free(name);
    }
    return path;
}

} // namespace hubsetup
