#pragma once
// Answers the program's modal file chooser as a person would: once it shows,
// goes to a folder and presses Open, or presses Cancel.
#include <string>

#include <gtk/gtk.h>

class chooser_answer_t {
public:
    // An empty folder means Cancel.
    explicit chooser_answer_t(const std::string& folder) : folder_(folder) {
        source_ = g_timeout_add(20, &chooser_answer_t::tick, this);
    }
    ~chooser_answer_t() {
        if (source_)
            g_source_remove(source_);
    }
    chooser_answer_t(const chooser_answer_t&) = delete;
    chooser_answer_t& operator=(const chooser_answer_t&) = delete;

    // The initial path the chooser showed.
    std::string initial;

private:
    static GtkWidget* find_dialog() {
        GList* all = gtk_window_list_toplevels();
        GtkWidget* found = nullptr;
        for (GList* l = all; l; l = l->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                found = GTK_WIDGET(l->data);
        g_list_free(all);
        return found;
    }

    static gboolean tick(gpointer data) {
        chooser_answer_t* self = static_cast<chooser_answer_t*>(data);
        GtkWidget* dialog = find_dialog();
        if (!dialog)
            return TRUE;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (!self->seen) {
            self->seen = true;
            gchar* name = gtk_file_chooser_get_filename(chooser);
            self->initial = name ? name : "";
            g_free(name);
            if (self->folder_.empty()) {
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                self->source_ = 0;
                return FALSE;
            }
            gtk_file_chooser_unselect_all(chooser);
            gtk_file_chooser_set_current_folder(chooser, self->folder_.c_str());
            return TRUE;
        }
        // The chooser loads folders in the background: answer once it names
        // the folder.
        gchar* name = gtk_file_chooser_get_filename(chooser);
        const bool ready = name && self->folder_ == name;
        g_free(name);
        if (!ready)
            return TRUE;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        self->source_ = 0;
        return FALSE;
    }

    std::string folder_;
    bool seen = false;
    guint source_ = 0;
};
