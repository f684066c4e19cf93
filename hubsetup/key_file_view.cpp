#include "hubsetup/key_file_view.h"

#include <libintl.h>
#include <sys/stat.h>

#include <gtk/gtk.h>

#include "base/chooser_folder.h"
#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

namespace {

void refresh() {
    const std::string path = key_file();
    struct stat st;
    const bool missing = !path.empty() && ::stat(path.c_str(), &st) != 0;
    gtk_widget_set_sensitive(widgets.key_clear_button, !path.empty());
    if (!missing) {
        gtk_widget_hide(widgets.key_missing_box);
        return;
    }
    gchar* shown = g_filename_display_name(path.c_str());
    gchar* text = g_strdup_printf("%s\n%s", gettext("This key file no longer exists:"), shown);
    gtk_label_set_text(GTK_LABEL(widgets.key_missing_label), text);
    g_free(text);
    g_free(shown);
    gtk_widget_show(widgets.key_missing_box);
}

void selection_changed(GtkFileChooser*, gpointer) { refresh(); }

void clear_clicked(GtkButton*, gpointer) {
    gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(widgets.filechooser));
    refresh();
}

} // namespace

void watch_key_file() {
    g_signal_connect(widgets.filechooser, "selection-changed", G_CALLBACK(selection_changed), nullptr);
    g_signal_connect(widgets.key_clear_button, "clicked", G_CALLBACK(clear_clicked), nullptr);
    refresh();
}

void set_key_file(const std::string& path) {
    pel_utils::open_chooser_near(GTK_FILE_CHOOSER(widgets.filechooser), path);
    if (!path.empty())
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(widgets.filechooser), path.c_str());
    // The chooser's own signal of the change comes later.
    refresh();
}

std::string key_file() {
    std::string path;
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widgets.filechooser))) {
        path = name;
        g_free(name);
    }
    return path;
}

} // namespace hubsetup
