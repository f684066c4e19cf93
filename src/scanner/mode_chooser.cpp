/*
 * Forwards each call of the handle to the shared impl, checking the GTK thread first for every
 * call that changes the list or the selection.
 */
#include "scanner/mode_chooser.h"

#include "base/gtk_thread_check.h"
#include "scanner/mode_chooser_impl.h"

namespace pel {

// impl_ is declared before mode_changed, so the reference binds to the impl's built signal.
mode_chooser_t::mode_chooser_t(GtkTreeView* view) : impl_(new impl(view)), mode_changed(impl_->mode_changed) {}

void mode_chooser_t::add_mode(scan_mode_t::ptr_t mode) {
    PEL_ASSERT_GTK_THREAD();
    impl_->add_mode(mode);
}

void mode_chooser_t::remove_mode(scan_mode_t::ptr_t mode) {
    PEL_ASSERT_GTK_THREAD();
    impl_->remove_mode(mode);
}

scan_mode_t::ptr_t mode_chooser_t::selected() const { return impl_->selected(); }

void mode_chooser_t::switch_to(scan_mode_t::ptr_t mode) {
    PEL_ASSERT_GTK_THREAD();
    impl_->switch_to(mode);
}

void mode_chooser_t::change_current(const std::vector<std::string>& paths) {
    PEL_ASSERT_GTK_THREAD();
    impl_->change_current(paths);
}

std::vector<scan_mode_t::ptr_t> mode_chooser_t::scan_modes() const { return impl_->modes; }

} // namespace pel
