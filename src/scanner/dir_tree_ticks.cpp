// The directory tree's ticks: flipping a row with what it drags along,
// marking rows from the rules, and rebuilding the rules from the ticks.
#include <libintl.h>

#include "base/fs_list.h"
#include "base/gtk_thread_check.h"
#include "base/path_selector.h"
#include "scanner/dir_tree_impl.h"
#include "scanner/path_list.h"

namespace pel {

namespace {

// True when `path` is `parent` itself or, by path_selector's parent_child test, lies below it;
// "/home" holds "/home" and "/home/u".
bool equal_or_below(const std::string& parent, const std::string& path) {
    return parent == path || path_selector_templ<std::vector>::parent_child(parent, path);
}

} // namespace

void dir_tree_t::impl::emit_changed() { changed(get_selected()); }

// The selection is read from the rules, local store first and then remote, not from the tick
// column, so it follows clicks only once update_pathes_and_marked has rebuilt the rules.
std::vector<std::string> dir_tree_t::impl::get_selected() const {
    std::vector<std::string> out = rules.get_store();
    const std::vector<std::string>& remote = rules.get_remote_store();
    out.insert(out.end(), remote.begin(), remote.end());
    return out;
}

// Ticks and inconsistent marks are cleared before the new rules are marked, because set_marked
// never clears the tick of a path row; the listeners hear the result last.
void dir_tree_t::impl::select(const path_selecting_rules_t& new_rules) {
    PEL_ASSERT_GTK_THREAD();
    const pel_utils::fs_list_scope_t one_mount_reading;
    uncheck_all();
    rules = new_rules;
    mark_all();
    emit_changed();
}

void dir_tree_t::impl::uncheck_all() {
    for (GtkTreeIter iter : all_iters())
        gtk_tree_store_set(store_, &iter, col_ticked, FALSE, col_inconsistent, FALSE, -1);
}

// Every row on the same side (local or remote) whose path is `path` or lies below it, the row for
// `path` itself included.
std::vector<GtkTreeIter> dir_tree_t::impl::get_iters_with_children_pathes(const std::string& path, bool remote) {
    std::vector<GtkTreeIter> out;
    for (GtkTreeIter iter : all_iters())
        if (bool_at(&iter, col_remote) == remote && equal_or_below(path, string_at(&iter, col_path)))
            out.push_back(iter);
    return out;
}

// Every row on the same side that holds `path`: a path row whose path equals it or lies above it,
// or a list row with any such entry (one match is enough, hence the break); placeholders, with
// neither path nor list, are skipped.
std::vector<GtkTreeIter> dir_tree_t::impl::get_iters_with_parent_pathes(const std::string& path, bool remote) {
    std::vector<GtkTreeIter> out;
    for (GtkTreeIter iter : all_iters()) {
        if (bool_at(&iter, col_remote) != remote)
            continue;
        const std::string row_path = string_at(&iter, col_path);
        if (!row_path.empty()) {
            if (equal_or_below(row_path, path))
                out.push_back(iter);
            continue;
        }
        path_list_t* list = list_at(&iter);
        if (!list)
            continue;
        for (const std::string& entry : list->list())
            if (equal_or_below(entry, path)) {
                out.push_back(iter);
                break;
            }
    }
    return out;
}

// Flips only the tick column and leaves the rules alone; a row the settings exclude cannot be
// flipped, and the whole tree ignores clicks while it is not sensitive.
void dir_tree_t::impl::on_row_activated(GtkTreePath* tree_path) {
    if (!sensitive)
        return;
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter(model(), &iter, tree_path))
        return;
    const std::string path = string_at(&iter, col_path);
    if (!path.empty() && excluded_in_settings(path))
        return;
    const bool old = bool_at(&iter, col_ticked);
    const bool remote = bool_at(&iter, col_remote);
    // A path row pushes its new state to itself and to everything below it on its side; unticking
    // "/home/u/docs" also unticks the "/home/u" row and any list row holding "/home", since they
    // would still cover it.
    if (!path.empty()) {
        for (GtkTreeIter row : get_iters_with_children_pathes(path, remote))
            gtk_tree_store_set(store_, &row, col_ticked, old ? FALSE : TRUE, -1);
        // Unticking takes the tick from everything that holds the path; a
        // tick never climbs up.
        if (old)
            for (GtkTreeIter row : get_iters_with_parent_pathes(path, remote))
                gtk_tree_store_set(store_, &row, col_ticked, FALSE, -1);
        return;
    }
    // A list row flips itself and then activates each child, so each child spreads the state down
    // its own subtree.
    gtk_tree_store_set(store_, &iter, col_ticked, old ? FALSE : TRUE, -1);
    GtkTreeIter child;
    for (bool ok = gtk_tree_model_iter_children(model(), &child, &iter); ok;
         ok = gtk_tree_model_iter_next(model(), &child)) {
        // Each child starts from the list's old state, so that it ends at the
        // list's new one with its own propagation.
        gtk_tree_store_set(store_, &child, col_ticked, old ? TRUE : FALSE, -1);
        GtkTreePath* child_path = gtk_tree_model_get_path(model(), &child);
        // The child goes through the same checks, so a child the settings exclude keeps the list's
        // old state set just above.
        on_row_activated(child_path);
        gtk_tree_path_free(child_path);
    }
}

// Rules are rebuilt from every ticked row on its side, then each row is marked again from them,
// which sets the inconsistent marks of partly covered rows.
void dir_tree_t::impl::update_pathes_and_marked() {
    rules.clear();
    for (GtkTreeIter iter : all_iters())
        if (bool_at(&iter, col_ticked))
            rules.add_path(string_at(&iter, col_path), bool_at(&iter, col_remote));
    mark_all();
}

void dir_tree_t::impl::mark_all() {
    for (GtkTreeIter iter : all_iters())
        set_marked(&iter);
}

// A list row is judged by its entries and a path row by its own path; an inconsistent row always
// ends up unticked.
void dir_tree_t::impl::set_marked(GtkTreeIter* iter) {
    const std::string path = string_at(iter, col_path);
    const bool remote = bool_at(iter, col_remote);
    bool ticked = bool_at(iter, col_ticked);
    bool partial = false;
    bool inconsistent = false;
    path_list_t* list = path.empty() ? list_at(iter) : nullptr;
    if (list) {
        const std::vector<std::string> entries = list->list();
        size_t count = 0;
        for (const std::string& entry : entries) {
            if (rules.is_parent_path(entry, remote))
                partial = true;
            if (rules.already_contain(entry, remote))
                ++count;
        }
        // With 3 entries, 3 contained gives ticked, 1 or 2 gives inconsistent with the stored tick
        // kept, and 0 gives unticked.
        if (count > 0 && count == entries.size())
            ticked = true;
        else if (count > 0)
            inconsistent = true;
        else
            ticked = false;
        // An entry with a rule path below it leaves an unticked list row half covered, even when
        // no entry is held whole.
        if (!ticked && partial)
            inconsistent = true;
    } else {
        // Something ticked below the path makes the row partial and blocks its tick; with nothing
        // below, a contained path is ticked; a tick already set is kept either way.
        partial = rules.is_parent_path(path, remote);
        if (!partial && rules.already_contain(path, remote))
            ticked = true;
        inconsistent = partial && !ticked;
    }
    gtk_tree_store_set(store_, iter, col_ticked, ticked ? TRUE : FALSE, col_inconsistent, inconsistent ? TRUE : FALSE,
                       -1);
}

} // namespace pel
