/*
 * Edits a list of paths in a one-column tree view, keeping each row's bytes and showing them
 * through pel_utils::show_paths. Rows whose text equals an entry of
 * pel_conf_t::PermanentScannerExcludedPaths are protected: cell edits, Delete, remove and choose
 * skip them, and selected_unprotected, on which number_of_selected and can_choose rest, leaves
 * them out. Rows come from set_list, add, choose, cell edits and dropped URIs, and changes are
 * reported through on_changed; on_popup fires on a right-button release and on_selection_changed
 * follows the view's selection.
 */
#include "windows/list_editor.h"

#include <libintl.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>

#include "base/display_name.h"
#include "base/encode_uri.h"
#include "base/gsignals_holder.h"
#include "base/gtk_helpers.h"
#include "base/gtk_thread_check.h"
#include "base/name_views.h"
#include "base/pel_tree_if.h"
#include "base/refused_drops.h"
#include "base/uri_error.h"
#include "conf/pel_conf.h"

namespace pel {

namespace {

const int choose_directory = 2;

// Exact string comparison: a path that differs only by a trailing slash is not protected.
bool is_protected(const std::string& text) {
    const pel_conf_t::list_t& permanent = pel_conf_t::PermanentScannerExcludedPaths;
    return std::find(permanent.begin(), permanent.end(), text) != permanent.end();
}

// The only drop target accepted, a URI list, with info 0.
GtkTargetEntry uri_target = {const_cast<gchar*>("text/uri-list"), 0, 0};

} // namespace

struct list_editor_t::impl : public pel_tree_if {
    popup_signal_t on_popup;
    void_signal_t on_changed;
    void_signal_t on_selection_changed;
    // Passed to on_popup listeners so they know which editor was clicked.
    list_editor_t* owner;
    gsignals_holder_t signals;

    impl(GtkTreeView* view, list_editor_t* owner_) : pel_tree_if(view), owner(owner_) {}

    // A second call only clears the rows; the column and the handlers are set up once.
    void init_tree() override {
        if (store_) {
            clear();
            return;
        }
        GtkCellRenderer* renderer = init_text_list(gettext("File"));
        // A path of the configuration is any bytes; what is shown of it is
        // text that tells it from every other path, as the rows of the
        // results show theirs, and the row keeps the bytes.
        pel_utils::show_paths(gtk_tree_view_get_column(tree_, 0), renderer, 0);
        gtk_tree_selection_set_mode(selection(), GTK_SELECTION_MULTIPLE);
        // Cells are edited in place, and each finished edit reaches on_edited.
        g_object_set(renderer, "editable", TRUE, nullptr);
        signals.connect(renderer, "edited", on_edited, this);
        signals.connect(tree_, "button-release-event", on_button, this);
        signals.connect(tree_, "button-press-event", on_button, this);
        signals.connect(tree_, "key-press-event", on_key, this);
        signals.connect(selection(), "changed", on_selection, this);
    }

    void init_drop() {
        // With only the highlight default, accepting a drag and fetching its data are left to the
        // three handlers below; a copy or a move is allowed.
        gtk_drag_dest_set(GTK_WIDGET(tree_), GTK_DEST_DEFAULT_HIGHLIGHT, &uri_target, 1,
                          GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
        signals.connect(tree_, "drag-motion", on_drag_motion, this);
        signals.connect(tree_, "drag-drop", on_drag_drop, this);
        signals.connect(tree_, "drag-data-received", on_drag_data_received, this);
    }

    void append(const std::string& text, bool select) {
        GtkTreeIter iter;
        gtk_tree_store_append(store_, &iter, nullptr);
        gtk_tree_store_set(store_, &iter, 0, text.c_str(), -1);
        if (select)
            gtk_tree_selection_select_iter(selection(), &iter);
    }

    // Removes one row and selects the one before it, or the one that took its
    // place when it was the first.
    void remove_row(GtkTreePath* path) {
        // Removing row 2 selects row 1. For row 0, gtk_tree_path_prev fails and leaves the copy at
        // 0, which after the removal is the row that moved up, or no row once the list is empty.
        GtkTreeIter iter;
        if (!gtk_tree_model_get_iter(model(), &iter, path))
            return;
        GtkTreePath* next = gtk_tree_path_copy(path);
        gtk_tree_path_prev(next);
        gtk_tree_store_remove(store_, &iter);
        gtk_tree_selection_select_path(selection(), next);
        gtk_tree_path_free(next);
    }

    // Selected unprotected rows, last first so that removing one leaves the
    // paths of the others valid.
    std::vector<GtkTreePath*> selected_unprotected() const {
        std::vector<GtkTreePath*> out;
        GList* rows = gtk_tree_selection_get_selected_rows(selection(), nullptr);
        for (GList* r = rows; r; r = r->next) {
            GtkTreePath* path = static_cast<GtkTreePath*>(r->data);
            GtkTreeIter iter;
            if (gtk_tree_model_get_iter(model(), &iter, path) && !is_protected(text_of(&iter)))
                out.push_back(gtk_tree_path_copy(path));
            // Each path of the selection list is freed here; the copies returned are the caller's
            // to free.
            gtk_tree_path_free(path);
        }
        g_list_free(rows);
        std::reverse(out.begin(), out.end());
        return out;
    }

    // Returns whether anything was removed.
    bool remove_selected() {
        std::vector<GtkTreePath*> paths = selected_unprotected();
        // Each removal also selects a neighbour of the removed row.
        for (GtkTreePath* p : paths) {
            remove_row(p);
            gtk_tree_path_free(p);
        }
        return !paths.empty();
    }

    // An edit of an unprotected row: a text replaces it, no text removes it.
    // The person edits the path as the row shows it: its codes are read
    // back, so that an edit keeps the bytes they stand for, and one that
    // left the text as it was keeps the path as it was.
    void apply_edit(GtkTreeIter* iter, const gchar* path_text, const gchar* new_text) {
        if (*new_text) {
            // path_from_display turns the shown codes back into the bytes they stand for.
            gtk_tree_store_set(store_, iter, 0, pel_utils::path_from_display(new_text).c_str(), -1);
            return;
        }
        // An emptied row is removed by its path, as Delete would remove it.
        GtkTreePath* path = gtk_tree_path_new_from_string(path_text);
        remove_row(path);
        gtk_tree_path_free(path);
    }

    static void on_edited(GtkCellRendererText*, gchar* path_text, gchar* new_text, impl* self) {
        GtkTreeIter iter;
        if (!path_text || !new_text || !gtk_tree_model_get_iter_from_string(self->model(), &iter, path_text))
            return;
        const std::string old_text = self->text_of(&iter);
        // A row that always stays is neither changed nor emptied away,
        // whether the edit ends from the keyboard or with a click elsewhere.
        if (!is_protected(old_text))
            self->apply_edit(&iter, path_text, new_text);
        // Listeners hear of every finished edit, including one on a protected row or one that
        // changed nothing.
        self->on_changed();
    }

    // Right button only. Returning TRUE on empty space or on a row already selected keeps the
    // view's default handling from changing the selection, so a multiple selection survives the
    // right click; a click on an unselected row passes through and selects it first. on_popup
    // fires on the release, after that.
    static gboolean on_button(GtkWidget*, GdkEventButton* event, impl* self) {
        if (event->button != 3)
            return FALSE;
        GtkTreePath* path = nullptr;
        const bool row = gtk_tree_view_get_path_at_pos(self->tree_, gint(event->x), gint(event->y), &path, nullptr,
                                                       nullptr, nullptr);
        const bool keep = !row || !path || gtk_tree_selection_path_is_selected(self->selection(), path);
        if (path)
            gtk_tree_path_free(path);
        if (event->type == GDK_BUTTON_RELEASE)
            self->on_popup(self->owner);
        return keep ? TRUE : FALSE;
    }

    static gboolean on_key(GtkWidget*, GdkEventKey* event, impl* self) {
        if (event->keyval == GDK_Delete) {
            // Unlike remove, on_changed fires here even when nothing was removed; FALSE leaves the
            // key to the view's own handling as well.
            self->remove_selected();
            self->on_changed();
        }
        return FALSE;
    }

    static void on_selection(GtkTreeSelection*, impl* self) { self->on_selection_changed(); }

    static bool accepts(GtkWidget* widget, GdkDragContext* context) {
        return gtk_drag_dest_find_target(widget, context, nullptr) != GDK_NONE;
    }

    static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, impl*) {
        if (!accepts(widget, context))
            return FALSE;
        // Accepts with whatever action the source suggests.
        gdk_drag_status(context, context->suggested_action, time);
        return TRUE;
    }

    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, impl*) {
        const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
        if (target == GDK_NONE)
            return FALSE;
        // Only asks for the data; it arrives in on_drag_data_received.
        gtk_drag_get_data(widget, context, target, time);
        return TRUE;
    }

    static void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                      guint time, impl* self) {
        gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
        if (!uris)
            return;
        bool appended = false;
        std::vector<uri_error_t> refused;
        // Each URI is converted on its own: with three dropped and one refused, two rows are
        // appended, selected beside any earlier selection, and the refused one is reported after
        // the loop.
        for (gchar** u = uris; *u; ++u) {
            try {
                self->append(encode_uri(*u), true);
                appended = true;
            } catch (const uri_error_t& e) {
                refused.push_back(e);
            }
        }
        g_strfreev(uris);
        pel_utils::tell_refused_drops(refused);
        if (appended)
            self->on_changed();
        // The drop counts as done if any row was appended, and the source is asked to delete its
        // data only after a successful move.
        gtk_drag_finish(context, appended ? TRUE : FALSE, appended && context->action == GDK_ACTION_MOVE, time);
    }
};

// The public signals are references to the impl's, which lives as long as the editor holds it.
list_editor_t::list_editor_t(GtkTreeView* view)
    : impl_(new impl(view, this)),
      on_popup(impl_->on_popup),
      on_changed(impl_->on_changed),
      on_selection_changed(impl_->on_selection_changed) {
    PEL_ASSERT_GTK_THREAD();
    impl_->init_tree();
    impl_->init_drop();
}

void list_editor_t::set_list(const std::vector<std::string>& items) {
    PEL_ASSERT_GTK_THREAD();
    impl_->clear();
    // Nothing selected: a list shown anew is read before it is acted on, and
    // a Remove must take only the rows the person chose.
    for (const std::string& item : items)
        if (!item.empty())
            impl_->append(item, false);
}

std::vector<std::string> list_editor_t::get_list() const {
    std::vector<std::string> out;
    GtkTreeIter iter;
    // Empty rows are skipped, as set_list skips empty items, so a list read back never holds an
    // empty path.
    for (gboolean ok = gtk_tree_model_get_iter_first(impl_->model(), &iter); ok;
         ok = gtk_tree_model_iter_next(impl_->model(), &iter)) {
        const std::string text = impl_->text_of(&iter);
        if (!text.empty())
            out.push_back(text);
    }
    return out;
}

// The selected protected rows, in view order: the ones Remove and Delete leave in place.
std::vector<std::string> list_editor_t::selected_fixed() const {
    std::vector<std::string> out;
    GList* rows = gtk_tree_selection_get_selected_rows(impl_->selection(), nullptr);
    for (GList* r = rows; r; r = r->next) {
        GtkTreeIter iter;
        if (gtk_tree_model_get_iter(impl_->model(), &iter, static_cast<GtkTreePath*>(r->data))) {
            const std::string text = impl_->text_of(&iter);
            if (is_protected(text))
                out.push_back(text);
        }
    }
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return out;
}

// Counts only unprotected selected rows; protected rows selected with them do not count.
int list_editor_t::number_of_selected() const {
    std::vector<GtkTreePath*> paths = impl_->selected_unprotected();
    for (GtkTreePath* p : paths)
        gtk_tree_path_free(p);
    return int(paths.size());
}

void list_editor_t::add() {
    PEL_ASSERT_GTK_THREAD();
    // A directory chooser with no starting path; an empty answer adds nothing.
    const std::string path = pel_gtk_choose_path("", choose_directory);
    if (path.empty())
        return;
    // Clearing first leaves only the new row selected.
    gtk_tree_selection_unselect_all(impl_->selection());
    impl_->append(path, true);
    impl_->on_changed();
}

bool list_editor_t::can_choose() const {
    // Needs exactly one selected row, and that row unprotected: with one protected and one
    // unprotected row selected, the first count is 1 but the second is 2.
    return number_of_selected() == 1 && gtk_tree_selection_count_selected_rows(impl_->selection()) == 1;
}

void list_editor_t::choose() {
    PEL_ASSERT_GTK_THREAD();
    std::vector<GtkTreePath*> paths = impl_->selected_unprotected();
    const bool one = paths.size() == 1 && gtk_tree_selection_count_selected_rows(impl_->selection()) == 1;
    GtkTreeIter iter;
    // The iterator refers to the row, so it stays usable after the paths are freed.
    const bool found = one && gtk_tree_model_get_iter(impl_->model(), &iter, paths[0]);
    for (GtkTreePath* p : paths)
        gtk_tree_path_free(p);
    if (!found)
        return;
    const std::string old_text = impl_->text_of(&iter);
    const std::string chosen = pel_gtk_choose_path(old_text, choose_directory);
    // Cancelling or picking the same directory changes nothing and reports nothing.
    if (chosen.empty() || chosen == old_text)
        return;
    gtk_tree_store_set(impl_->get_store(), &iter, 0, chosen.c_str(), -1);
    impl_->on_changed();
}

void list_editor_t::remove() {
    PEL_ASSERT_GTK_THREAD();
    // on_changed fires only when a row was actually removed.
    if (impl_->remove_selected())
        impl_->on_changed();
}

} // namespace pel
