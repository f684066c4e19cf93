#pragma once
// Plays the user of the file chooser that a call under test opens.
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "gtk_test_support.h"

// Plays the user of the next file chooser that opens: once the dialog is up
// it runs `prepare`, waits (by main-loop turns, not by time) until `ready`
// holds, then runs `answer`.
class chooser_user_t {
public:
    std::function<void(GtkFileChooser*)> prepare = [](GtkFileChooser*) {};
    std::function<bool(GtkFileChooser*)> ready = [](GtkFileChooser*) { return true; };
    std::function<void(GtkDialog*)> answer;

    std::string title;
    bool had_apply = false;

    void expect_dialog() {
        make_user_data_dir();
        g_idle_add(&chooser_user_t::step, this);
    }

private:
    static GtkWidget* find_dialog() {
        GtkWidget* found = nullptr;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                found = GTK_WIDGET(l->data);
        g_list_free(tops);
        return found;
    }

    static gboolean step(gpointer data) {
        auto* self = static_cast<chooser_user_t*>(data);
        GtkWidget* dialog = find_dialog();
        if (!dialog)
            return TRUE;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (!self->prepared_) {
            self->prepared_ = true;
            self->title = gtk_window_get_title(GTK_WINDOW(dialog));
            self->had_apply = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 1) != nullptr;
            self->prepare(chooser);
        }
        if (!self->ready(chooser))
            return TRUE;
        self->answer(GTK_DIALOG(dialog));
        return FALSE;
    }

    bool prepared_ = false;
};

inline bool current_folder_is(GtkFileChooser* chooser, const std::string& dir) {
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    const bool same = folder && dir == folder;
    g_free(folder);
    return same;
}

inline bool filename_is(GtkFileChooser* chooser, const std::string& path) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    const bool same = name && path == name;
    g_free(name);
    return same;
}
