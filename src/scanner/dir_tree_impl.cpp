// The directory tree's rows: building the view, reading directories and
// lists into rows as they are expanded, the top-level rows and the handlers
// of the view. The ticks are in dir_tree_ticks.cpp.
#include "scanner/dir_tree_impl.h"

#include <libintl.h>
#include <sys/stat.h>
#include <syslog.h>

#include <exception>

#include <gdk/gdkkeysyms.h>

#include "base/disk_utils.h"
#include "base/fs.h"
#include "base/fs_list.h"
#include "base/gtk_thread_check.h"
#include "base/name_views.h"
#include "base/path_utils.h"
#include "base/text_utils.h"
#include "base/path_selector.h"
#include "conf/pel_conf.h"
#include "desktop/pel_pictures.h"
#include "log/pel_log.h"
#include "scanner/path_list.h"

namespace pel {

namespace {

// The translated placeholder label. Rows are compared against it by text, so a list entry equal to
// this text becomes a placeholder row instead of a path row.
const char* empty_text() { return gettext("(Empty)"); }

// The remote mount points, read once for a whole listing rather than once
// per entry: each reading runs `mount` (once per fs_list_scope_t).
class remote_test_t {
public:
    // The mounts are taken when the object is built, so one built before a share is mounted does
    // not count that share as remote.
    remote_test_t() { mounts_.add_pathes(pel_utils::get_remote_paths()); }
    // The path is a remote mount point or lies below one.
    bool operator()(const std::string& path) const { return mounts_.already_contain(path); }

private:
    path_selector_templ<std::vector> mounts_;
};

// Directory is tested before file, so a link to a directory counts as a directory.
enum kind_t { missing, directory, file };

// What the path is, links followed. A path whose kind cannot be told (no
// search permission on the way, a loop of links) is logged and counts as
// missing: it gets no row.
kind_t kind_of(const std::string& path) {
    // Any exception from the file-system tests ends here and the path falls through to missing.
    try {
        if (fs::directory_exists(path))
            return directory;
        if (fs::file_exists(path))
            return file;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
    }
    return missing;
}

// "12.5 MB" for a regular file (the link itself, not its target), else "".
std::string size_text(const std::string& path) {
    struct stat st;
    // lstat, not stat: a link, even one to a regular file, gets no size, and so does a path that
    // no longer exists.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    // The helper gives a number and its unit; a pair such as (12.5, "MB") prints as "12.5 MB".
    const std::pair<double, std::string> size = pel_utils::file_size_str(int64_t(fs::filesize(path)));
    return pel_utils::format("%.1f %s", size.first, size.second.c_str());
}

} // namespace

// The release handler is connected here, outside init_tree, so it is connected once for each impl.
dir_tree_t::impl::impl(GtkTreeView* view, const pel_conf_t& conf_) : pel_tree_if(view), conf(conf_) {
    init_tree();
    signals.connect(tree_, "button-release-event", on_button_pressed, this);
}

// The cell data function carries this object as its data; removing it keeps a view that outlives
// the object from calling back into freed memory.
dir_tree_t::impl::~impl() {
    if (path_column && toggle)
        gtk_tree_view_column_set_cell_data_func(path_column, toggle, nullptr, nullptr, nullptr);
}

void dir_tree_t::impl::init_tree() {
    // A second call only empties the rows; the columns, the renderers and their handlers stay as
    // they were.
    if (store_) {
        clear();
        return;
    }
    // The column types are given in the order of the col_ constants, and col_count must equal
    // their number (nine here).
    store_ = gtk_tree_store_new(col_count, G_TYPE_BOOLEAN, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING,
                                G_TYPE_POINTER, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_BOOLEAN);
    gtk_tree_view_set_model(tree_, model());
    // The view now holds the store's only reference, so store_ is a borrowed pointer that lives as
    // long as the view uses this model.
    g_object_unref(store_);
    gtk_tree_view_set_rules_hint(tree_, TRUE);

    path_column = add_column(gettext("Path"), false);
    // How the toggle looks is decided per row by cell_data_func, set below, not only by the
    // col_ticked attribute.
    toggle = add_toggle_attribute(path_column, col_ticked, PANGO_ELLIPSIZE_NONE);
    add_pixbuf_attribute(path_column, col_icon, PANGO_ELLIPSIZE_NONE);
    // Names as the file system holds them, in any bytes.
    pel_utils::show_paths(path_column, add_text_attribute(path_column, col_text, PANGO_ELLIPSIZE_NONE), col_text);
    GtkTreeViewColumn* size_column = add_column(gettext("Size"), true);
    add_text_attribute(size_column, col_size, PANGO_ELLIPSIZE_NONE);

    signals.connect(toggle, "toggled", renderer_toggled, this);
    gtk_tree_view_column_set_cell_data_func(path_column, toggle, cell_data_func, this, nullptr);
    // The id is kept so on_row_expanded can block its own handler while it expands the row again.
    row_expanded_id = signals.connect(tree_, "row-expanded", on_row_expanded, this);
    signals.connect(tree_, "key-press-event", on_key_press, this);
}

std::string dir_tree_t::impl::string_at(GtkTreeIter* iter, int column) const {
    // gtk_tree_model_get hands out a newly allocated copy; it is freed after copying, and a null
    // cell reads as "".
    gchar* text = nullptr;
    gtk_tree_model_get(model(), iter, column, &text, -1);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

bool dir_tree_t::impl::bool_at(GtkTreeIter* iter, int column) const {
    gboolean value = FALSE;
    gtk_tree_model_get(model(), iter, column, &value, -1);
    return value != FALSE;
}

// The store holds a plain pointer. The shared_ptr kept in lists by add_root_path_list keeps it
// valid.
path_list_t* dir_tree_t::impl::list_at(GtkTreeIter* iter) const {
    gpointer list = nullptr;
    gtk_tree_model_get(model(), iter, col_list, &list, -1);
    return static_cast<path_list_t*>(list);
}

std::vector<GtkTreeIter> dir_tree_t::impl::all_iters() const {
    std::vector<GtkTreeIter> out;
    // Tree-store iterators persist, so the copies stay usable after the walk while their rows
    // exist.
    gtk_tree_model_foreach(
        model(),
        [](GtkTreeModel*, GtkTreePath*, GtkTreeIter* iter, gpointer data) -> gboolean {
            static_cast<std::vector<GtkTreeIter>*>(data)->push_back(*iter);
            // FALSE continues the walk over every row, children included.
            return FALSE;
        },
        &out);
    return out;
}

std::vector<GtkTreeIter> dir_tree_t::impl::top_iters() const {
    std::vector<GtkTreeIter> out;
    GtkTreeIter iter;
    for (bool ok = gtk_tree_model_get_iter_first(model(), &iter); ok; ok = gtk_tree_model_iter_next(model(), &iter))
        out.push_back(iter);
    return out;
}

bool dir_tree_t::impl::excluded_in_settings(const std::string& path) const {
    // The exclusions are read from conf on every call, and cell_data_func calls this for each
    // drawn row. A change to the settings therefore shows at the next redraw.
    path_selector_templ<std::vector> excluded;
    excluded.add_pathes(conf.ScannerExcludedPaths);
    // A disk stays tickable for its boot record even below an excluded "/dev".
    return excluded.already_contain(path) && !disk_utils::is_disk(path);
}

// A placeholder has an empty path and no list, so create_children leaves it alone and
// cell_data_func hides its tick box.
void dir_tree_t::impl::append_placeholder(GtkTreeIter* parent) {
    GtkTreeIter iter;
    gtk_tree_store_append(store_, &iter, parent);
    gtk_tree_store_set(store_, &iter, col_ticked, FALSE, col_text, empty_text(), col_path, "", col_size, "", -1);
}

// Returns false and appends nothing for a missing path; `out` is set only when a path row was
// appended. A top-level row shows its whole path, a child its base name. The child inherits its
// parent's remote flag, and its tick comes from the rules for that path and flag.
bool dir_tree_t::impl::append_to_iter(GtkTreeIter* parent, const std::string& path, GtkTreeIter* out) {
    if (path == empty_text()) {
        append_placeholder(parent);
        return true;
    }
    const kind_t kind = kind_of(path);
    if (kind == missing)
        return false;
    const std::string parent_path = parent ? string_at(parent, col_path) : std::string();
    const bool remote = parent ? bool_at(parent, col_remote) : false;
    GtkTreeIter iter;
    gtk_tree_store_append(store_, &iter, parent);
    gtk_tree_store_set(store_, &iter, col_ticked, rules.already_contain(path, remote) ? TRUE : FALSE, col_icon,
                       kind == directory ? pel_pictures::dir_icon() : pel_pictures::file_icon(), col_text,
                       (parent_path.empty() ? path : pel_utils::base_name(path)).c_str(), col_path, path.c_str(),
                       col_remote, remote ? TRUE : FALSE, col_size, size_text(path).c_str(), -1);
    // The placeholder makes a directory expandable; an excluded one is never
    // read, so it gets no expander.
    if (kind == directory && !excluded_in_settings(path))
        append_placeholder(&iter);
    if (out)
        *out = iter;
    return true;
}

void dir_tree_t::impl::clear_for_iter(GtkTreeIter* iter) {
    GtkTreeIter child;
    while (gtk_tree_model_iter_children(model(), &child, iter))
        gtk_tree_store_remove(store_, &child);
}

// Reads the row's children anew, from the directory or from the list. It returns whether any real
// child was appended.
bool dir_tree_t::impl::create_children(GtkTreeIter* iter) {
    const std::string path = string_at(iter, col_path);
    path_list_t* list = list_at(iter);
    const bool remote = bool_at(iter, col_remote);
    // Placeholder rows have neither a path nor a list, so their content is never touched.
    if (path.empty() && !list)
        return false;
    clear_for_iter(iter);
    bool appended = false;
    if (!path.empty()) {
        // The old children are already gone, so a path that is no longer a directory leaves the
        // row with no children and no expander.
        if (kind_of(path) != directory)
            return false;
        try {
            const std::vector<std::string> entries = fs::get_file_list(path);
            const remote_test_t is_remote;
            for (const std::string& entry : entries) {
                // Hidden means the base name starts with a dot; such entries are skipped unless
                // show_hidden is set.
                if (!show_hidden && pel_utils::base_name(entry).compare(0, 1, ".") == 0)
                    continue;
                // Only entries on the same side as the parent are kept. Under a local "/", a
                // remote mount at /mnt/share is skipped; it belongs under remote rows.
                if (is_remote(entry) == remote && append_to_iter(iter, entry))
                    appended = true;
            }
        } catch (const std::exception& e) {
            PEL_LOG(LOG_ERR, e.what());
        }
    } else {
        const std::vector<std::string> entries =
            list->name() == gettext("Master boot records") ? disk_utils::get_disks() : list->list();
        const remote_test_t is_remote;
        for (const std::string& entry : entries)
            if (is_remote(entry) == remote && append_to_iter(iter, entry))
                appended = true;
    }
    // A row with nothing to show still gets "(Empty)", so it keeps its expander and says why it is
    // empty.
    if (!appended)
        append_placeholder(iter);
    return appended;
}

void dir_tree_t::impl::add_root_path_list(const boost::shared_ptr<path_list_t>& list, bool remote) {
    PEL_ASSERT_GTK_THREAD();
    // One scope for the whole call lets every remote_test_t built here share a single run of
    // `mount`.
    const pel_utils::fs_list_scope_t one_mount_reading;
    // The paths of a remote list enter the rules as remote, so their ticks are kept apart from the
    // local ones.
    if (remote)
        rules.add_remote_paths(list->get_store());
    lists.push_back(list);
    GtkTreeIter iter;
    gtk_tree_store_append(store_, &iter, nullptr);
    gtk_tree_store_set(store_, &iter, col_ticked, FALSE, col_icon, pel_pictures::dir_icon(), col_text,
                       list->name().c_str(), col_path, "", col_list, list.get(), col_remote, remote ? TRUE : FALSE,
                       col_size, "", col_fixed, TRUE, -1);
    create_children(&iter);
    update_pathes_and_marked();
    emit_changed();
}

void dir_tree_t::impl::add_root_path(const std::string& path, const std::string& title, bool fixed) {
    PEL_ASSERT_GTK_THREAD();
    const pel_utils::fs_list_scope_t one_mount_reading;
    const std::string resolved = pel_utils::realpath(path);
    // realpath gives "" for a path it cannot resolve; that adds nothing, and nothing is emitted.
    if (resolved.empty())
        return;
    GtkTreeIter iter;
    if (!append_to_iter(nullptr, resolved, &iter))
        return;
    // The path as given decides: a link to a remote share is scanned there.
    const bool remote = remote_test_t()(path);
    // The title replaces the resolved path as the row's text. The remote flag is set after
    // append_to_iter, so the row's own tick was computed as local.
    gtk_tree_store_set(store_, &iter, col_text, title.c_str(), col_fixed, fixed ? TRUE : FALSE, col_remote,
                       remote ? TRUE : FALSE, -1);
    update_pathes_and_marked();
    emit_changed();
}

std::string dir_tree_t::impl::remove_selected() {
    PEL_ASSERT_GTK_THREAD();
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree_);
    GtkTreeModel* m = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(selection, &m, &iter))
        return std::string();
    GtkTreeIter parent;
    // Only top-level rows can be removed, and of those only rows not marked fixed.
    if (gtk_tree_model_iter_parent(model(), &parent, &iter) || bool_at(&iter, col_fixed))
        return std::string();
    const std::string path = string_at(&iter, col_path);
    // After the removal the same tree path points at the following sibling; that row is selected
    // if one exists.
    GtkTreePath* where = gtk_tree_model_get_path(model(), &iter);
    clear_for_iter(&iter);
    gtk_tree_store_remove(store_, &iter);
    GtkTreeIter next;
    if (gtk_tree_model_get_iter(model(), &next, where))
        gtk_tree_selection_select_iter(selection, &next);
    gtk_tree_path_free(where);
    update_pathes_and_marked();
    emit_changed();
    return path;
}

void dir_tree_t::impl::update_tree() {
    PEL_ASSERT_GTK_THREAD();
    const pel_utils::fs_list_scope_t one_mount_reading;
    // Collapsing first matters because create_children replaces the children of rows that may be
    // open.
    collapse_all();
    for (GtkTreeIter iter : top_iters()) {
        const std::string dir = string_at(&iter, col_path);
        // List rows have no path, and single-file roots are not directories, so both are left as
        // they are.
        if (dir.empty() || kind_of(dir) != directory)
            continue;
        if (excluded_in_settings(dir))
            clear_for_iter(&iter);
        else
            create_children(&iter);
    }
}

void dir_tree_t::impl::collapse_all() {
    PEL_ASSERT_GTK_THREAD();
    const std::vector<GtkTreeIter> tops = top_iters();
    if (tops.empty())
        PEL_LOG(LOG_DEBUG, "nothing to collapse");
    for (GtkTreeIter iter : tops) {
        GtkTreePath* path = gtk_tree_model_get_path(model(), &iter);
        gtk_tree_view_collapse_row(tree_, path);
        gtk_tree_path_free(path);
    }
}

// Clicks are ignored while the tree is insensitive. Otherwise the tick flips through
// on_row_activated, and the stored ticks are refreshed before the change signal is sent.
void dir_tree_t::impl::renderer_toggled(GtkCellRendererToggle*, gchar* path_string, impl* self) {
    if (!self->sensitive)
        return;
    const pel_utils::fs_list_scope_t one_mount_reading;
    GtkTreePath* path = gtk_tree_path_new_from_string(path_string);
    self->on_row_activated(path);
    gtk_tree_path_free(path);
    self->update_pathes_and_marked();
    self->emit_changed();
}

gboolean dir_tree_t::impl::on_key_press(GtkWidget*, GdkEventKey* event, impl* self) {
    // Return and space tick the selected row like a click, and Left and Right fold or unfold it.
    // Other keys are passed on to the view.
    if (event->type != GDK_KEY_PRESS)
        return FALSE;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(self->tree_), nullptr, &iter))
        return FALSE;
    GtkTreePath* path = gtk_tree_model_get_path(self->model(), &iter);
    gboolean handled = TRUE;
    switch (event->keyval) {
    case GDK_Return:
    case GDK_space: {
        const pel_utils::fs_list_scope_t one_mount_reading;
        self->on_row_activated(path);
        self->update_pathes_and_marked();
        self->emit_changed();
        break;
    }
    case GDK_Left:
        gtk_tree_view_collapse_row(self->tree_, path);
        break;
    case GDK_Right:
        gtk_tree_view_expand_row(self->tree_, path, FALSE);
        break;
    default:
        handled = FALSE;
    }
    gtk_tree_path_free(path);
    return handled;
}

void dir_tree_t::impl::on_row_expanded(GtkTreeView* view, GtkTreeIter* iter, GtkTreePath* path, impl* self) {
    const pel_utils::fs_list_scope_t one_mount_reading;
    // Re-reading on every expansion picks up entries that were created or deleted since the row
    // was last opened.
    const bool appended = self->create_children(iter);
    // Replacing the children collapsed the row: open it again, one level.
    g_signal_handler_block(view, self->row_expanded_id);
    gtk_tree_view_expand_row(view, path, FALSE);
    g_signal_handler_unblock(view, self->row_expanded_id);
    // New children get their ticks from their parent through mark_all, but only when real children
    // were appended.
    if (appended)
        self->mark_all();
}

gboolean dir_tree_t::impl::on_button_pressed(GtkWidget*, GdkEventButton* event, impl* self) {
    if (event->type == GDK_BUTTON_RELEASE && event->button == 3)
        self->popup_requested();
    // FALSE lets the view handle the release as well, for example to select the row.
    return FALSE;
}

void dir_tree_t::impl::cell_data_func(GtkTreeViewColumn*, GtkCellRenderer* renderer, GtkTreeModel* model,
                                      GtkTreeIter* iter, gpointer data) {
    impl* self = static_cast<impl*>(data);
    const std::string path = self->string_at(iter, col_path);
    gboolean inconsistent = FALSE;
    gboolean sensitive = FALSE;
    // An excluded path always shows a partial, greyed box, whatever its stored state. For example,
    // with /proc excluded in the settings, the /proc row cannot be ticked.
    if (!path.empty() && self->excluded_in_settings(path)) {
        inconsistent = TRUE;
    } else {
        gtk_tree_model_get(model, iter, col_inconsistent, &inconsistent, -1);
        sensitive = self->sensitive ? TRUE : FALSE;
    }
    // Hiding the box on "(Empty)" rows keeps placeholders from looking tickable.
    const gboolean visible = self->string_at(iter, col_text) != empty_text() ? TRUE : FALSE;
    g_object_set(renderer, "inconsistent", inconsistent, "sensitive", sensitive, "visible", visible, nullptr);
}

} // namespace pel
