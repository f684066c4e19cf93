#include "windows/quarantine_view.h"

#include <libintl.h>
#include <syslog.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "base/fs.h"
#include "base/gsignals_holder.h"
#include "base/tree_menu_popup.h"
#include "base/name_views.h"
#include "base/path_utils.h"
#include "base/detached_model.h"
#include "base/paused_sort.h"
#include "base/pel_tree_if.h"
#include "base/text_utils.h"
#include "desktop/pel_pictures.h"
#include "fileact/identity_words.h"
#include "kavexdc/parser/entry_tree.h"
#include "log/pel_log.h"
#include "threats/file_identity.h"
#include "threats/report_helpers.h"
#include "threats/threat_details_width.h"
#include "windows/qu_file_list.h"

namespace pel {

namespace {

enum column_t {
    col_file_icon,
    col_name,
    col_entry_icon,
    col_status,
    col_original,
    col_size_text,
    col_size,
    col_time,
    // Not shown: which stored file the row is (see entry_key).
    col_entry,
    col_count
};

std::string last_component(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string status_text(const kavex::parser::entry_t& entry) { return get_description(entry.type) + " " + entry.rest; }

gint compare_sizes(GtkTreeModel* model, GtkTreeIter* a, GtkTreeIter* b, gpointer) {
    guint64 size_a = 0, size_b = 0;
    gtk_tree_model_get(model, a, col_size, &size_a, -1);
    gtk_tree_model_get(model, b, col_size, &size_b, -1);
    return size_a < size_b ? -1 : size_a > size_b ? 1 : 0;
}

// The stored file an entry is, as the list keeps the person's choice on it
// from one listing to the next, and as an act on the chosen rows compares
// it: the file itself, whole (another file put under the name is another
// entry, even at the inode number of the one it replaced), and its name.
// Not its date, which its information may not give.
std::string entry_key(const std::string& stored) {
    const boost::optional<file_identity_t> listed = file_identity_t::of(stored);
    std::vector<std::string> words;
    if (listed)
        fileact::push_identity(words, *listed, true);
    return fileact::line_of(words) + ':' + stored;
}

// The stored file as the key says it was listed; none where none was.
boost::optional<file_identity_t> listed_file(const std::string& key) {
    return fileact::identity_at(fileact::words_of(key.substr(0, key.find(':'))), 0, true);
}

gboolean top_level_only(GtkTreeSelection*, GtkTreeModel*, GtkTreePath* path, gboolean, gpointer) {
    return gtk_tree_path_get_depth(path) == 1;
}

} // namespace

class quarantine_view_t::impl : public pel_tree_if {
public:
    impl(quarantine_view_t* owner, GtkTreeView* tree, GtkMenu* menu) : pel_tree_if(tree), owner_(owner), menu_(menu) {}

    void init_tree() override;

    void add(const qu_file_t::qu_file_status_t& record);
    void show_entries(const quarantine_t::file_list_t& list);
    std::vector<std::string> get_selected() const;
    qu_seen_entries_t get_chosen() const;

private:
    // What the person made of the list, by the entries it is on.
    struct kept_t {
        std::set<std::string> selected;
        // Each expanded row: its entry, and its path below the entry's row
        // (empty for that row itself), in the order of the list, every row
        // before the rows under it.
        std::vector<std::pair<std::string, std::vector<gint>>> expanded;
        // The entry at the top of the view, where the person scrolled down.
        std::string top;
    };

    // The rows of one record, the top one at `position` among the rows of
    // the list (-1: last).
    void put_record(const qu_file_t::qu_file_status_t& record, uint64_t size, gint position);
    void add_children(const kavex::parser::entry_tree_t& node, GtkTreeIter* parent);
    // The entry a top-level row shows.
    std::string key_of(GtkTreeIter* row) const;
    kept_t remember() const;
    void bring_back(const kept_t& kept);
    static void on_selection_changed(GtkTreeSelection* selection, impl* self);
    static gboolean on_button(GtkWidget* widget, GdkEventButton* event, impl* self);
    static gboolean on_popup_menu(GtkWidget* widget, impl* self);

    quarantine_view_t* owner_;
    GtkMenu* menu_;
    gsignals_holder_t signals_;
    paused_sort_t sort_;
    // While the list is refilled the selection changes many times over; the
    // signal tells only the end of it.
    bool filling_ = false;
};

void quarantine_view_t::impl::init_tree() {
    if (store_) {
        clear();
        return;
    }
    store_ = gtk_tree_store_new(col_count, GDK_TYPE_PIXBUF, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_STRING,
                                G_TYPE_STRING, G_TYPE_STRING, G_TYPE_UINT64, G_TYPE_STRING, G_TYPE_STRING);
    gtk_tree_view_set_model(tree_, GTK_TREE_MODEL(store_));
    g_object_unref(store_); // the view holds it

    // What was found and when are what a person reads first: the status
    // gets room for a threat's description with a name of 30 characters, the
    // size and the time all they need, and the file's two names give way,
    // shortened in the middle, when the window is narrow. They share the
    // room a wider window gives.
    GtkTreeViewColumn* column = add_column(gettext("Quarantine"), true);
    add_pixbuf_attribute(column, col_file_icon, PANGO_ELLIPSIZE_NONE);
    // The names and the report's texts are the files' own, in any bytes:
    // the store keeps them as they are, for what acts on the files.
    pel_utils::show_paths(column, add_text_attribute(column, col_name, PANGO_ELLIPSIZE_MIDDLE), col_name);
    gtk_tree_view_column_set_expand(column, TRUE);
    gtk_tree_view_column_set_sort_column_id(column, col_name);

    column = add_column(gettext("Status"), true);
    add_pixbuf_attribute(column, col_entry_icon, PANGO_ELLIPSIZE_NONE);
    pel_utils::show_names(column, add_text_attribute(column, col_status, PANGO_ELLIPSIZE_MIDDLE), col_status);
    gtk_tree_view_column_set_sort_column_id(column, col_status);
    gtk_tree_view_column_set_min_width(column, std::max(150, threat_details_width(GTK_WIDGET(tree_))));

    column = add_column(gettext("Original path"), true);
    pel_utils::show_paths(column, add_text_attribute(column, col_original, PANGO_ELLIPSIZE_MIDDLE), col_original);
    gtk_tree_view_column_set_sort_column_id(column, col_original);
    gtk_tree_view_column_set_min_width(column, 120);
    gtk_tree_view_column_set_expand(column, TRUE);

    column = add_column(gettext("Size"), true);
    add_text_attribute(column, col_size_text, PANGO_ELLIPSIZE_NONE);
    gtk_tree_view_column_set_sort_column_id(column, col_size_text);
    // The text "1.5 MB" sorts before "900.0 KB"; the byte count does not.
    gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(store_), col_size_text, compare_sizes, nullptr, nullptr);

    column = add_column(gettext("Time"), true);
    add_text_attribute(column, col_time, PANGO_ELLIPSIZE_NONE);
    gtk_tree_view_column_set_sort_column_id(column, col_time);

    gtk_tree_view_set_rules_hint(tree_, TRUE);
    gtk_tree_view_set_search_column(tree_, col_name);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree_);
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    gtk_tree_selection_set_select_function(selection, top_level_only, nullptr, nullptr);

    signals_.connect(selection, "changed", on_selection_changed, this);
    signals_.connect(tree_, "button-press-event", on_button, this);
    signals_.connect(tree_, "button-release-event", on_button, this);
    // The Menu key and Shift+F10, as on GTK's own views.
    signals_.connect(tree_, "popup-menu", on_popup_menu, this);
}

void quarantine_view_t::impl::put_record(const qu_file_t::qu_file_status_t& record, uint64_t size, gint position) {
    std::vector<kavex::parser::entry_t> entries = parse_report(record.report);
    if (entries.empty())
        entries.emplace_back(0, record.original_name, kavex::parser::entry_infected, kavex::parser::global_threat,
                             std::string());
    const kavex::parser::entry_tree_t tree(entries);

    const auto size_text = pel_utils::file_size_str(static_cast<int64_t>(size));
    GtkTreeIter row;
    gtk_tree_store_insert_with_values(
        get_store(), &row, nullptr, position, col_file_icon,
        record.state == "temp" ? pel_pictures::temp_file_icon() : pel_pictures::file_icon(), col_name,
        last_component(record.quarantine_name).c_str(), col_status, status_text(tree.entry()).c_str(), col_original,
        record.original_name.c_str(), col_size_text,
        pel_utils::format("%.1f %s", size_text.first, size_text.second.c_str()).c_str(), col_size,
        static_cast<guint64>(size), col_time, qu_date_text(record).c_str(), col_entry,
        entry_key(record.quarantine_name).c_str(), -1);
    add_children(tree, &row);
}

void quarantine_view_t::impl::add(const qu_file_t::qu_file_status_t& record) {
    put_record(record, fs::filesize(record.quarantine_name), -1);
}

std::string quarantine_view_t::impl::key_of(GtkTreeIter* row) const { return text_of(row, col_entry); }

quarantine_view_t::impl::kept_t quarantine_view_t::impl::remember() const {
    kept_t kept;
    struct walk_t {
        const impl* self;
        kept_t* kept;
    } walk{this, &kept};
    gtk_tree_selection_selected_foreach(
        selection(),
        [](GtkTreeModel*, GtkTreePath*, GtkTreeIter* row, gpointer data) {
            walk_t* w = static_cast<walk_t*>(data);
            w->kept->selected.insert(w->self->key_of(row));
        },
        &walk);
    gtk_tree_view_map_expanded_rows(
        tree_,
        [](GtkTreeView*, GtkTreePath* path, gpointer data) {
            walk_t* w = static_cast<walk_t*>(data);
            const gint depth = gtk_tree_path_get_depth(path);
            const gint* at = gtk_tree_path_get_indices(path);
            GtkTreeIter top;
            if (!gtk_tree_model_iter_nth_child(w->self->model(), &top, nullptr, at[0]))
                return;
            w->kept->expanded.emplace_back(w->self->key_of(&top), std::vector<gint>(at + 1, at + depth));
        },
        &walk);
    // A list seen from its top stays so, with what came in above.
    GtkAdjustment* down = gtk_tree_view_get_vadjustment(tree_);
    GtkTreePath* first = nullptr;
    if (down && gtk_adjustment_get_value(down) > gtk_adjustment_get_lower(down) &&
        gtk_tree_view_get_visible_range(tree_, &first, nullptr)) {
        GtkTreeIter top;
        if (gtk_tree_model_iter_nth_child(model(), &top, nullptr, gtk_tree_path_get_indices(first)[0]))
            kept.top = key_of(&top);
        gtk_tree_path_free(first);
    }
    return kept;
}

void quarantine_view_t::impl::bring_back(const kept_t& kept) {
    std::map<std::string, std::vector<const std::vector<gint>*>> expanded;
    for (const auto& e : kept.expanded)
        expanded[e.first].push_back(&e.second);
    GtkTreeSelection* chosen = selection();
    GtkTreeIter row;
    gint index = 0;
    // By the rows' places, which the view finds without walking the store.
    for (bool valid = gtk_tree_model_get_iter_first(model(), &row); valid;
         valid = gtk_tree_model_iter_next(model(), &row), ++index) {
        if (kept.selected.empty() && expanded.empty() && kept.top.empty())
            break;
        const std::string key = key_of(&row);
        const auto open = expanded.find(key);
        if (open != expanded.end()) {
            for (const std::vector<gint>* below : open->second) {
                std::vector<gint> at{index};
                at.insert(at.end(), below->begin(), below->end());
                GtkTreePath* path = gtk_tree_path_new();
                for (const gint i : at)
                    gtk_tree_path_append_index(path, i);
                gtk_tree_view_expand_row(tree_, path, FALSE);
                gtk_tree_path_free(path);
            }
        }
        if (kept.selected.count(key) || key == kept.top) {
            GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
            if (kept.selected.count(key))
                gtk_tree_selection_select_path(chosen, path);
            if (key == kept.top)
                gtk_tree_view_scroll_to_cell(tree_, path, nullptr, TRUE, 0, 0);
            gtk_tree_path_free(path);
        }
    }
}

void quarantine_view_t::impl::show_entries(const quarantine_t::file_list_t& list) {
    const kept_t kept = remember();
    // The store, filled apart from the view, which would otherwise follow
    // every row, and unsorted: a sorted store puts each new row in its place
    // by walking its level. Sorted once, before the view takes it back,
    // whatever happens meanwhile.
    struct detached_t {
        explicit detached_t(impl& view) : model(view.tree_, view.model()), view(view) {
            view.sort_.pause(GTK_TREE_SORTABLE(view.store_));
        }
        // Before the view takes the model back.
        ~detached_t() { view.sort_.settle(); }
        detached_t(const detached_t&) = delete;
        detached_t& operator=(const detached_t&) = delete;
        const detached_model_t model;
        impl& view;
    };
    struct filling_t {
        explicit filling_t(bool& on) : on(on) { on = true; }
        ~filling_t() { on = false; }
        filling_t(const filling_t&) = delete;
        filling_t& operator=(const filling_t&) = delete;
        bool& on;
    };
    {
        const filling_t filling(filling_);
        {
            const detached_t detached(*this);
            gtk_tree_store_clear(store_);
            // From the last entry to the first, each put first: the store
            // counts where a row is by walking the rows before it, at
            // once for the first.
            for (auto file = list.rbegin(); file != list.rend(); ++file)
                put_record((*file)->status, (*file)->size(), 0);
        }
        // Taking a model back, the view looks for a column to search again.
        gtk_tree_view_set_search_column(tree_, col_name);
        bring_back(kept);
    }
    on_selection_changed(selection(), this);
}

void quarantine_view_t::impl::add_children(const kavex::parser::entry_tree_t& root, GtkTreeIter* root_row) {
    // Depth first without recursion, as a report may nest as deep as it
    // likes; each row put first under its parent, from the last child to
    // the first, its own rows made at once. The store tells of every row it
    // takes by its path, which it counts by walking the rows before it: a
    // row put first, under a row first, is counted at once.
    struct pending_t {
        const kavex::parser::entry_tree_t* node;
        GtkTreeIter row;
        // Its children not put in yet, from the first.
        std::size_t left;
    };
    std::vector<pending_t> stack{{&root, *root_row, root.children().size()}};
    while (!stack.empty()) {
        pending_t& current = stack.back();
        if (current.left == 0) {
            stack.pop_back();
            continue;
        }
        const kavex::parser::entry_tree_t& child = *current.node->children()[--current.left];
        GtkTreeIter parent = current.row;
        GtkTreeIter row;
        gtk_tree_store_insert_with_values(
            store_, &row, &parent, 0, col_name, last_component(child.entry().path).c_str(), col_entry_icon,
            get_entry_icon(child.entry().type), col_status, status_text(child.entry()).c_str(), -1);
        stack.push_back({&child, row, child.children().size()});
    }
}

std::vector<std::string> quarantine_view_t::impl::get_selected() const {
    // Each selected row as it is met: no walk of the store per row.
    std::vector<std::string> names;
    gtk_tree_selection_selected_foreach(
        selection(),
        [](GtkTreeModel* model, GtkTreePath*, GtkTreeIter* row, gpointer data) {
            gchar* name = nullptr;
            gtk_tree_model_get(model, row, col_name, &name, -1);
            if (name)
                static_cast<std::vector<std::string>*>(data)->push_back(last_component(name));
            g_free(name);
        },
        &names);
    return names;
}

qu_seen_entries_t quarantine_view_t::impl::get_chosen() const {
    struct walk_t {
        const impl* self;
        qu_seen_entries_t chosen;
    } walk{this, {}};
    gtk_tree_selection_selected_foreach(
        selection(),
        [](GtkTreeModel*, GtkTreePath*, GtkTreeIter* row, gpointer data) {
            walk_t* w = static_cast<walk_t*>(data);
            w->chosen.add_shown(last_component(w->self->text_of(row, col_name)), listed_file(w->self->key_of(row)),
                                w->self->text_of(row, col_original));
        },
        &walk);
    return walk.chosen;
}

void quarantine_view_t::impl::on_selection_changed(GtkTreeSelection* selection, impl* self) {
    if (self->filling_)
        return;
    self->owner_->sig_selection_changed(gtk_tree_selection_count_selected_rows(selection) > 0);
}

gboolean quarantine_view_t::impl::on_button(GtkWidget*, GdkEventButton* event, impl* self) {
    try {
        const auto open_menu = [self, event] { popup_tree_menu(self->tree_, self->menu_, event->button, event->time); };
        return self->on_right_button(event, open_menu) ? TRUE : FALSE;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "quarantine view: " << e.what());
        return FALSE;
    }
}

gboolean quarantine_view_t::impl::on_popup_menu(GtkWidget*, impl* self) {
    GtkTreePath* row = row_for_menu(self->tree_);
    if (!row)
        return FALSE;
    gtk_tree_path_free(row);
    popup_tree_menu(self->tree_, self->menu_, 0, gtk_get_current_event_time());
    return TRUE;
}

quarantine_view_t::quarantine_view_t(GtkTreeView* tree, GtkMenu* menu) {
    if (!tree || !menu)
        throw std::invalid_argument("quarantine_view_t: no tree or no menu");
    impl_ = boost::make_shared<impl>(this, tree, menu);
    impl_->init_tree();
}

void quarantine_view_t::add(const qu_file_t::qu_file_status_t& record) { impl_->add(record); }

void quarantine_view_t::show_entries(const quarantine_t::file_list_t& list) { impl_->show_entries(list); }

void quarantine_view_t::clear() { impl_->clear(); }

std::vector<std::string> quarantine_view_t::get_selected() const { return impl_->get_selected(); }

qu_seen_entries_t quarantine_view_t::get_chosen() const { return impl_->get_chosen(); }

} // namespace pel
