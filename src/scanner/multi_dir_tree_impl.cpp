/*
 * Builds the scan-target tree: the predefined path lists and the home directory as fixed roots,
 * then the paths the user added, read back from a per-user file. Each later add or removal of a
 * user path rewrites that file through store(), except while the file is being read, when the
 * reading flag holds the writes off. The inner tree's change and popup signals are re-emitted
 * through the impl's own signals. URIs dropped on the view become added roots and are ticked
 * together with what was already selected locally.
 */
#include "scanner/multi_dir_tree_impl.h"

#include <libintl.h>
#include <syslog.h>

#include <algorithm>
#include <exception>

#include "base/encode_uri.h"
#include "base/refused_drops.h"
#include "base/uri_error.h"
#include "base/fs_list.h"
#include "base/gtk_thread_check.h"
#include "base/values.h"
#include "log/pel_log.h"
#include "scanner/path_lists.h"
#include "scanner/path_selecting_rules.h"

namespace pel {

multi_dir_tree_t::impl::impl(GtkTreeView* view_, pel_conf_t& conf)
    : view(view_), tree(new dir_tree_t(view_, conf)), file(this, values::kavex_dir() + "/.multi_tree", false) {
    {
        // Every row and list of the fill asks for the mount table.
        const pel_utils::fs_list_scope_t one_mount_reading;
        // The predefined roots go in first, so the user's saved paths always come after them in
        // the tree.
        add_pathes();
        // Loading calls add_path for each stored path, which pushes it into added and calls
        // store(); the reading flag turns those stores into no-ops.
        read_file();
    }
    // Scoped connections: forwarding stops when the impl is destroyed, so the lambdas never see a
    // dead this.
    changed_forward = tree->changed.connect([this](const std::vector<std::string>& paths) { changed(paths); });
    popup_forward = tree->popup_requested.connect([this] { popup_requested(); });
    init_drag_drop();
}

void multi_dir_tree_t::impl::add_pathes() {
    tree->add_root_path_list(path_lists::get_disks(), false);
    tree->add_root_path_list(path_lists::get_local(), false);
    tree->add_root_path_list(path_lists::get_removable(), false);
    tree->add_root_path_list(path_lists::get_binaries(), false);
    tree->add_root_path_list(path_lists::get_mails(), false);
    tree->add_root_path_list(path_lists::get_temporary(), false);
    tree->add_root_path_list(path_lists::get_programfiles(), false);
    tree->add_root_path_list(path_lists::get_remote(), true);
    tree->add_root_path(values::home(), gettext("Home directory"), true);
}

void multi_dir_tree_t::impl::read_file() {
    reading = true;
    try {
        file.load();
    } catch (const std::exception& e) {
        // A bad file is only logged; paths already read before the failure stay added, since each
        // was added as it was read.
        PEL_LOG(LOG_WARNING, "invalid " << file.path() << ":" << e.what());
    }
    reading = false;
}

// Any write failure is logged and swallowed, so adding or removing a path never fails because of
// the file.
void multi_dir_tree_t::impl::store() {
    if (reading)
        return;
    try {
        file.store();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "cannot store " << file.path() << " - " << e.what());
    }
}

void multi_dir_tree_t::impl::add_path(const std::string& path) {
    tree->add_root_path(path, path, false);
    added.push_back(path);
    store();
}

void multi_dir_tree_t::impl::remove_selected() {
    const std::string path = tree->remove_selected();
    // An empty path means the tree removed nothing.
    if (path.empty())
        return;
    const std::vector<std::string>::iterator found = std::find(added.begin(), added.end(), path);
    // A removed predefined root is not in added, so the file is left as it is.
    if (found == added.end())
        return;
    // Only the first copy goes: with added "/a","/b","/a", removing "/a" leaves "/b","/a".
    added.erase(found);
    store();
}

void multi_dir_tree_t::impl::add_new_selected_pathes(const path_selector_templ<std::vector>& selector) {
    for (const std::string& path : selector.get_store()) {
        // Paths are pushed directly rather than through add_path, so the file is written once,
        // after all of them.
        tree->add_root_path(path, path, false);
        added.push_back(path);
    }
    // The remote selection is left empty: ticks under "Remote disks" go.
    path_selecting_rules_t rules;
    // The current local ticks are kept and the new paths joined to them; this runs, and the file
    // is stored, even when the drop gave no usable path.
    rules.add_paths(tree->get_selected());
    rules.add_paths(selector.get_store());
    tree->select(rules);
    store();
}

void multi_dir_tree_t::impl::init_drag_drop() {
    // Only highlighting is left to GTK; motion and drop are decided by the callbacks connected
    // below.
    gtk_drag_dest_set(GTK_WIDGET(view), GTK_DEST_DEFAULT_HIGHLIGHT, nullptr, 0,
                      GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    gtk_drag_dest_add_uri_targets(GTK_WIDGET(view));
    signals.connect(view, "drag-motion", drag_motion_cb, this);
    signals.connect(view, "drag-drop", drag_drop_cb, this);
    signals.connect(view, "drag-data-received", drag_data_received_cb, this);
}

gboolean multi_dir_tree_t::impl::drag_motion_cb(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                                impl*) {
    // FALSE tells GTK that no URI target is offered here, so the view is not a drop zone for this
    // drag.
    if (gtk_drag_dest_find_target(widget, context, nullptr) == GDK_NONE)
        return FALSE;
    gdk_drag_status(context, context->suggested_action, time);
    return TRUE;
}

gboolean multi_dir_tree_t::impl::drag_drop_cb(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                              impl*) {
    const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
    if (target == GDK_NONE)
        return FALSE;
    // Only asks for the data; it arrives later in drag_data_received_cb.
    gtk_drag_get_data(widget, context, target, time);
    return TRUE;
}

void multi_dir_tree_t::impl::drag_data_received_cb(GtkWidget*, GdkDragContext* context, gint, gint,
                                                   GtkSelectionData* data, guint, guint time, impl* self) {
    PEL_ASSERT_GTK_THREAD();
    // A drag without data or without a URI list is finished as failed and changes nothing.
    gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
    if (!uris) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        return;
    }
    path_selector_templ<std::vector> selector;
    std::vector<uri_error_t> refused;
    for (gchar** uri = uris; *uri; ++uri) {
        try {
            // Each URI is converted on its own: one bad URI is refused, the others are still
            // added.
            selector.add_path(encode_uri(*uri));
        } catch (const uri_error_t& e) {
            refused.push_back(e);
        }
    }
    g_strfreev(uris);
    // All refusals are handed on together, after the loop.
    pel_utils::tell_refused_drops(refused);
    self->add_new_selected_pathes(selector);
    // The folders only became scan targets: the source must never be asked
    // to delete them, whatever the action of the drag.
    gtk_drag_finish(context, TRUE, FALSE, time);
}

} // namespace pel
