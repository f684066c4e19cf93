/*
 * Forwards each call of the handle to the shared impl and its inner directory tree. The ticks
 * travel as rules into the inner tree and come back as that tree's selected paths; row selection
 * acts only on the view's highlight.
 */
#include "scanner/multi_dir_tree.h"

#include <syslog.h>

#include "base/text_utils.h"
#include "log/pel_log.h"
#include "scanner/multi_dir_tree_impl.h"
#include "scanner/path_selecting_rules.h"

namespace pel {

// impl_ is declared first, so both signal references bind to the built impl.
multi_dir_tree_t::multi_dir_tree_t(GtkTreeView* view, pel_conf_t& conf)
    : impl_(new impl(view, conf)), changed(impl_->changed), popup_requested(impl_->popup_requested) {}

void multi_dir_tree_t::add_path(const std::string& path) { impl_->add_path(path); }

void multi_dir_tree_t::remove_selected() { impl_->remove_selected(); }

void multi_dir_tree_t::select(const path_selecting_rules_t& rules, bool editable) {
    PEL_LOG(LOG_DEBUG, "scanner panel: multi tree selected: " << pel_utils::to_str(rules.get_store(), ", "));
    // The ticks are set by the rules first; only then does the tree take `editable` for its
    // sensitivity.
    impl_->tree->select(rules);
    impl_->tree->set_sensitive(editable);
}

std::vector<std::string> multi_dir_tree_t::get_pathes() const { return impl_->tree->get_selected(); }

void multi_dir_tree_t::unselect_tree_rows() {
    // The ticks are kept in the store's columns, so clearing the highlight leaves them as they
    // are.
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(get_tree()));
}

bool multi_dir_tree_t::row_selected() const {
    return gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(get_tree())) > 0;
}

void multi_dir_tree_t::collapse_all() { impl_->tree->collapse_all(); }

void multi_dir_tree_t::set_show_hidden(bool show) { impl_->tree->set_show_hidden(show); }

GtkTreeView* multi_dir_tree_t::get_tree() const { return impl_->view; }

} // namespace pel
