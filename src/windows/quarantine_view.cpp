#include "windows/quarantine_view.h"

#include <libintl.h>
#include <syslog.h>

#include <algorithm>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "base/fs.h"
#include "base/gsignals_holder.h"
#include "base/tree_menu_popup.h"
#include "base/name_views.h"
#include "base/path_utils.h"
#include "base/pel_tree_if.h"
#include "base/text_utils.h"
#include "desktop/pel_pictures.h"
#include "kavexdc/parser/entry_tree.h"
#include "log/pel_log.h"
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

gboolean top_level_only(GtkTreeSelection*, GtkTreeModel*, GtkTreePath* path, gboolean, gpointer) {
    return gtk_tree_path_get_depth(path) == 1;
}

} // namespace

class quarantine_view_t::impl : public pel_tree_if {
public:
    impl(quarantine_view_t* owner, GtkTreeView* tree, GtkMenu* menu) : pel_tree_if(tree), owner_(owner), menu_(menu) {}

    void init_tree() override;

    void add(const qu_file_t::qu_file_status_t& record);
    std::vector<std::string> get_selected() const;
    void select_first();

private:
    void add_children(const kavex::parser::entry_tree_t& node, GtkTreeIter* parent);
    static void on_selection_changed(GtkTreeSelection* selection, impl* self);
    static gboolean on_button(GtkWidget* widget, GdkEventButton* event, impl* self);
    static gboolean on_popup_menu(GtkWidget* widget, impl* self);

    quarantine_view_t* owner_;
    GtkMenu* menu_;
    gsignals_holder_t signals_;
};

void quarantine_view_t::impl::init_tree() {
    if (store_) {
        clear();
        return;
    }
    store_ = gtk_tree_store_new(col_count, GDK_TYPE_PIXBUF, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_STRING,
                                G_TYPE_STRING, G_TYPE_STRING, G_TYPE_UINT64, G_TYPE_STRING);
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

void quarantine_view_t::impl::add(const qu_file_t::qu_file_status_t& record) {
    std::vector<kavex::parser::entry_t> entries = parse_report(record.report);
    if (entries.empty())
        entries.emplace_back(0, record.original_name, kavex::parser::entry_infected, kavex::parser::global_threat,
                             std::string());
    const kavex::parser::entry_tree_t tree(entries);

    const uint64_t size = fs::filesize(record.quarantine_name);
    const auto size_text = pel_utils::file_size_str(static_cast<int64_t>(size));
    GtkTreeIter row;
    gtk_tree_store_append(get_store(), &row, nullptr);
    gtk_tree_store_set(store_, &row, col_file_icon,
                       record.state == "temp" ? pel_pictures::temp_file_icon() : pel_pictures::file_icon(), col_name,
                       last_component(record.quarantine_name).c_str(), col_status, status_text(tree.entry()).c_str(),
                       col_original, record.original_name.c_str(), col_size_text,
                       pel_utils::format("%.1f %s", size_text.first, size_text.second.c_str()).c_str(), col_size,
                       static_cast<guint64>(size), col_time, qu_date_text(record).c_str(), -1);
    add_children(tree, &row);
}

void quarantine_view_t::impl::add_children(const kavex::parser::entry_tree_t& root, GtkTreeIter* root_row) {
    // Depth first without recursion: a report may nest as deep as it likes.
    struct pending_t {
        const kavex::parser::entry_tree_t* node;
        GtkTreeIter row;
    };
    std::vector<pending_t> stack{{&root, *root_row}};
    while (!stack.empty()) {
        const pending_t current = stack.back();
        stack.pop_back();
        std::vector<pending_t> children;
        for (const auto& child : current.node->children()) {
            GtkTreeIter row;
            GtkTreeIter parent = current.row;
            gtk_tree_store_append(store_, &row, &parent);
            gtk_tree_store_set(store_, &row, col_name, last_component(child->entry().path).c_str(), col_entry_icon,
                               get_entry_icon(child->entry().type), col_status, status_text(child->entry()).c_str(),
                               -1);
            children.push_back({child.get(), row});
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

void quarantine_view_t::impl::select_first() {
    GtkTreeIter first;
    if (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(get_store()), &first))
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tree_), &first);
}

std::vector<std::string> quarantine_view_t::impl::get_selected() const {
    std::vector<std::string> names;
    GtkTreeModel* model = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(tree_), &model);
    for (GList* l = rows; l; l = l->next) {
        GtkTreeIter iter;
        if (!gtk_tree_model_get_iter(model, &iter, static_cast<GtkTreePath*>(l->data)))
            continue;
        gchar* name = nullptr;
        gtk_tree_model_get(model, &iter, col_name, &name, -1);
        if (name)
            names.push_back(last_component(name));
        g_free(name);
    }
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return names;
}

void quarantine_view_t::impl::on_selection_changed(GtkTreeSelection* selection, impl* self) {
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
    impl_->select_first();
}

void quarantine_view_t::add(const qu_file_t::qu_file_status_t& record) {
    impl_->add(record);
    impl_->select_first();
}

void quarantine_view_t::clear() { impl_->clear(); }

std::vector<std::string> quarantine_view_t::get_selected() const { return impl_->get_selected(); }

} // namespace pel
