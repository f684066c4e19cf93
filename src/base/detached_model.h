#pragma once
// A tree view's model taken from it for as long as this lives, while a batch
// of rows goes in, and given back once: attached, the view follows each row
// as it comes. The model is held meanwhile, whoever else lets it go.
//
// GTK thread only.
#include <gtk/gtk.h>

namespace pel {

class detached_model_t {
public:
    detached_model_t(GtkTreeView* view, GtkTreeModel* model) : view_(view), model_(model) {
        g_object_ref(model_);
        gtk_tree_view_set_model(view_, nullptr);
    }
    ~detached_model_t() {
        gtk_tree_view_set_model(view_, model_);
        g_object_unref(model_);
    }
    detached_model_t(const detached_model_t&) = delete;
    detached_model_t& operator=(const detached_model_t&) = delete;

private:
    GtkTreeView* view_;
    GtkTreeModel* model_;
};

} // namespace pel
