#include "scanner/mode_chooser_impl.h"

#include <libintl.h>
#include <syslog.h>

#include <algorithm>
#include <exception>

#include <boost/algorithm/string/join.hpp>

#include "base/fs_list.h"
#include "base/logged_call.h"
#include "base/values.h"
#include "log/pel_log.h"

namespace pel {

mode_chooser_t::impl::impl(GtkTreeView* view)
    : pel_tree_if(view), file(this, values::kavex_dir() + "/.mode_chooser", false) {
    init_tree();
    // Each mode added and the switch build rules from the mode's lists,
    // which ask for the mount table.
    const pel_utils::fs_list_scope_t one_mount_reading;
    // The built-in modes ask for stores that write nothing: the file has
    // not been read yet.
    add_modes();
    read_file();
    switch_to(scan_mode_t::custom_mode());
}

mode_chooser_t::impl::~impl() = default;

void mode_chooser_t::impl::init_tree() {
    if (GtkTreeModel* existing = gtk_tree_view_get_model(tree_)) {
        store_ = GTK_TREE_STORE(existing);
        clear();
        return;
    }
    store_ = gtk_tree_store_new(2, G_TYPE_STRING, G_TYPE_POINTER);
    gtk_tree_view_set_model(tree_, model());
    // The view holds the store from here on.
    g_object_unref(store_);
    GtkTreeViewColumn* column = add_column(gettext("Scan Modes"), false);
    name_renderer = gtk_cell_renderer_text_new();
    // A long name ends in an ellipsis: the list does not widen the page.
    g_object_set(name_renderer, "font", "bold", "height", 40, "editable", TRUE, "ellipsize", PANGO_ELLIPSIZE_END,
                 nullptr);
    gtk_tree_view_column_pack_start(column, name_renderer, TRUE);
    // The name is the user's text: it is escaped before it is shown as
    // markup, so that "R&D" or "<b" shows as typed.
    gtk_tree_view_column_set_cell_data_func(column, name_renderer, &impl::name_data_cb, nullptr, nullptr);
    gtk_tree_selection_unselect_all(selection());
    signals.connect(selection(), "changed", &impl::selection_changed_cb, this);
    signals.connect(name_renderer, "edited", &impl::edited_cb, this);
}

void mode_chooser_t::impl::add_modes() {
    add_mode(scan_mode_t::express_mode());
    add_mode(scan_mode_t::full_mode());
    add_mode(scan_mode_t::custom_mode());
}

void mode_chooser_t::impl::read_file() {
    try {
        file.load();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "invalid " << file.path() << ":" << e.what());
    }
}

void mode_chooser_t::impl::store() {
    try {
        file.store();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "cannot store " << file.path() << " - " << e.what());
    }
}

void mode_chooser_t::impl::add_mode(scan_mode_t::ptr_t mode) {
    GtkTreeIter iter;
    gtk_tree_store_append(store_, &iter, nullptr);
    gtk_tree_store_set(store_, &iter, col_name, mode->name().c_str(), col_mode, mode.get(), -1);
    modes.push_back(mode);
    gtk_tree_selection_select_iter(selection(), &iter);
    store();
}

void mode_chooser_t::impl::remove_mode(scan_mode_t::ptr_t mode) {
    if (mode && !mode->is_const()) {
        for (GtkTreeIter& iter : all_iters())
            if (mode_at(&iter) == mode.get())
                gtk_tree_store_remove(store_, &iter);
        modes.erase(std::remove(modes.begin(), modes.end(), mode), modes.end());
    }
    if (!modes.empty())
        switch_to(modes.back());
    store();
}

scan_mode_t::ptr_t mode_chooser_t::impl::selected() const {
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(selection(), nullptr, &iter))
        return scan_mode_t::ptr_t();
    return scan_mode_t::ptr_t(mode_at(&iter));
}

void mode_chooser_t::impl::switch_to(scan_mode_t::ptr_t mode) {
    const pel_utils::fs_list_scope_t one_mount_reading;
    bool found = false;
    for (GtkTreeIter& iter : all_iters()) {
        if (mode_at(&iter) != mode.get())
            continue;
        gtk_tree_selection_select_iter(selection(), &iter);
        found = true;
        break;
    }
    if (!found)
        throw std::logic_error("mode chooser: no mode " + mode->name());
    // Raised again, without the mode's exclusions and with the ticks it
    // causes taken into the mode: the program's own switch starts the mode
    // afresh from its lists.
    mode_changed(rules_of(*mode, false), mode->is_editable(), mode.get());
}

void mode_chooser_t::impl::change_current(const std::vector<std::string>& paths) {
    if (in_emission)
        return;
    const scan_mode_t::ptr_t mode = selected();
    if (!mode) {
        PEL_LOG(LOG_WARNING, gettext("no mode selected"));
        return;
    }
    if (!mode->is_editable())
        return;
    mode->path_lists().assign(1, path_list_t(mode->name(), path_list_t::fixed, paths.begin(), paths.end()));
    store();
}

scan_mode_t* mode_chooser_t::impl::mode_at(GtkTreeIter* iter) const {
    gpointer mode = nullptr;
    gtk_tree_model_get(model(), iter, col_mode, &mode, -1);
    return static_cast<scan_mode_t*>(mode);
}

std::vector<GtkTreeIter> mode_chooser_t::impl::all_iters() const {
    std::vector<GtkTreeIter> out;
    GtkTreeIter iter;
    for (bool ok = gtk_tree_model_get_iter_first(model(), &iter); ok; ok = gtk_tree_model_iter_next(model(), &iter))
        out.push_back(iter);
    return out;
}

path_selecting_rules_t mode_chooser_t::impl::rules_of(scan_mode_t& mode, bool with_excluded) const {
    path_selecting_rules_t rules;
    for (path_list_t& list : mode.path_lists()) {
        const std::vector<std::string> paths = list.list();
        PEL_LOG(LOG_DEBUG, "select: " << boost::algorithm::join(paths, ", "));
        rules.add_remote_paths(pel_utils::get_selected_remote_paths(paths));
        rules.add_paths(paths);
        if (with_excluded)
            rules.add_excluded_in_mode(list.excludes());
    }
    return rules;
}

void mode_chooser_t::impl::selection_changed() {
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(selection(), nullptr, &iter))
        return;
    scan_mode_t* mode = mode_at(&iter);
    // Only the names of the user's modes can be edited.
    g_object_set(name_renderer, "editable", mode->is_const() ? FALSE : TRUE, nullptr);
    PEL_LOG(LOG_DEBUG, "selected mode '" << mode->name() << "'");
    // The rules and the ticks they set in the tree.
    const pel_utils::fs_list_scope_t one_mount_reading;
    const path_selecting_rules_t rules = rules_of(*mode, true);
    in_emission = true;
    try {
        mode_changed(rules, mode->is_editable(), mode);
    } catch (...) {
        in_emission = false;
        throw;
    }
    in_emission = false;
}

void mode_chooser_t::impl::on_edited(const gchar* path, const gchar* text) {
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter_from_string(model(), &iter, path))
        return;
    scan_mode_t* mode = mode_at(&iter);
    if (mode->is_const())
        return;
    const std::string name = text ? text : "";
    if (!name.empty()) {
        gtk_tree_store_set(store_, &iter, col_name, name.c_str(), -1);
        mode->set_name(name);
    }
    store();
}

// A GTK handler lets no exception through: a failing refresh of the lists
// (a `mount` that cannot run) is logged and the list stays usable.
void mode_chooser_t::impl::selection_changed_cb(GtkTreeSelection*, impl* self) {
    logged_call([self] { self->selection_changed(); });
}

void mode_chooser_t::impl::edited_cb(GtkCellRendererText*, const gchar* path, const gchar* text, impl* self) {
    logged_call([self, path, text] { self->on_edited(path, text); });
}

void mode_chooser_t::impl::name_data_cb(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model,
                                        GtkTreeIter* iter, gpointer) {
    gchar* name = nullptr;
    gtk_tree_model_get(model, iter, col_name, &name, -1);
    gchar* markup = g_markup_escape_text(name ? name : "", -1);
    g_object_set(cell, "markup", markup, nullptr);
    g_free(markup);
    g_free(name);
}

} // namespace pel
