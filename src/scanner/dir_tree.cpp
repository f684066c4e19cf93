#include "scanner/dir_tree.h"

#include <boost/bind/bind.hpp>

#include "conf/pel_conf.h"
#include "scanner/dir_tree_impl.h"

namespace pel {

dir_tree_t::dir_tree_t(GtkTreeView* view, pel_conf_t& conf)
    : impl_(new impl(view, conf)), changed(impl_->changed), popup_requested(impl_->popup_requested) {
    // Stored settings may exclude other folders: the first level is read
    // again under their rules.
    impl_->settings_connection = conf.sig_changed.connect(boost::bind(&impl::update_tree, impl_.get()));
}

void dir_tree_t::add_root_path_list(const boost::shared_ptr<path_list_t>& list, bool remote) {
    impl_->add_root_path_list(list, remote);
}

void dir_tree_t::add_root_path(const std::string& path, const std::string& title, bool fixed) {
    impl_->add_root_path(path, title, fixed);
}

void dir_tree_t::select(const path_selecting_rules_t& rules) { impl_->select(rules); }

std::vector<std::string> dir_tree_t::get_selected() const { return impl_->get_selected(); }

std::string dir_tree_t::remove_selected() { return impl_->remove_selected(); }

void dir_tree_t::update_tree() { impl_->update_tree(); }

void dir_tree_t::collapse_all() { impl_->collapse_all(); }

void dir_tree_t::set_show_hidden(bool show) { impl_->show_hidden = show; }

void dir_tree_t::set_sensitive(bool sensitive) {
    impl_->sensitive = sensitive;
    // The tick boxes show the new state at once rather than at the next
    // redraw that something else causes.
    gtk_widget_queue_draw(GTK_WIDGET(impl_->get_tree()));
}

} // namespace pel
