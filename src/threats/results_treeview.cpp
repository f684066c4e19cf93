#include "threats/results_treeview.h"

#include <libintl.h>
#include <syslog.h>

#include <exception>
#include <stdexcept>

#include <boost/intrusive_ptr.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>
#include <boost/unordered_map.hpp>

#include "base/detached_model.h"
#include "base/gsignals_holder.h"
#include "base/paused_sort.h"
#include "base/gtk_thread_check.h"
#include "base/name_views.h"
#include "base/path_utils.h"
#include "base/pel_translator.h"
#include "base/pel_tree_if.h"
#include "base/store_soon.h"
#include "base/text_utils.h"
#include "base/tree_menu_popup.h"
#include "desktop/pel_pictures.h"
#include "kavexdc/parser/entry_tree.h"
#include "log/pel_log.h"
#include "threats/pel_ipc_utils.h"
#include "threats/report_helpers.h"
#include "journal/restored.h"
#include "threats/result_list_archive.h"
#include "threats/threat_details_width.h"

namespace pel {

namespace {

enum column_t {
    col_source_icon,
    col_name,
    col_entry_icon,
    col_details,
    col_action,
    col_time_text,
    col_time,
    // The row's record (row_record_t): the report, and what its file keeps.
    col_record,
    col_error,
    col_status,
    col_count
};

const char* const time_format = "%Y/%m/%d %H:%M:%S ";

// What a top-level row stands for, as it came: the row holds it, and so do
// the snapshots of the list that the writer of the state files writes on
// its own thread, which then copy neither the report nor the path. Never
// changed once made (a row's new status comes with a new record), so that
// a snapshot may read it on any thread; counted atomically for the same
// reason.
struct row_record_t : boost::intrusive_ref_counter<row_record_t, boost::thread_safe_counter> {
    row_record_t(const file_result_t& r, const boost::optional<file_identity_t>& judged) : record(r), judged(judged) {}
    const file_result_t record;
    // The file the row's threat was found in, which an action chosen on the
    // row may alone act on; none when it is not known.
    const boost::optional<file_identity_t> judged;
};

typedef boost::intrusive_ptr<const row_record_t> row_record_ptr;

// The column type of the records: the store holds a reference to each.
GType row_record_type() {
    static const GType type = g_boxed_type_register_static(
        "PelResultRowRecord",
        [](gpointer r) -> gpointer {
            intrusive_ptr_add_ref(static_cast<const row_record_t*>(r));
            return r;
        },
        [](gpointer r) { intrusive_ptr_release(static_cast<const row_record_t*>(r)); });
    return type;
}

// The record of a top-level row; null for a nested one. Valid as long as the
// row keeps it.
const row_record_t* record_of(GtkTreeModel* model, GtkTreeIter* row) {
    GValue value = G_VALUE_INIT;
    gtk_tree_model_get_value(model, row, col_record, &value);
    const row_record_t* r = static_cast<const row_record_t*>(g_value_get_boxed(&value));
    g_value_unset(&value);
    return r;
}

// The rows of a result list as its file keeps them: one entry per
// top-level row that has a path and a report, in row order, with source 0
// (the list keeps no source), time 0 for a row shown without a time, and
// the file the row judged. Written as the list itself was (an object of
// version result_list_version whose entries follow one another), from
// records shared with the rows.
struct result_rows_t {
    std::vector<row_record_ptr> rows;

    std::vector<listed_result_t> entries() const {
        std::vector<listed_result_t> entries;
        entries.reserve(rows.size());
        for (const row_record_ptr& row : rows) {
            const file_result_t& r = row->record;
            if (r.path.empty() || r.report.empty())
                continue;
            entries.push_back(listed_result_t{
                file_result_t(r.path, file_result_t::src_unknown, r.report, r.time == -1 ? 0 : r.time, r.action_status),
                row->judged});
        }
        return entries;
    }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) const {
        static_assert(Archive::is_saving::value, "read as the list itself");
        save_result_list(ar, entries());
    }
};

} // namespace
} // namespace pel

// Written as the list itself is (see below).
BOOST_CLASS_VERSION(pel::result_rows_t, pel::result_list_version)

namespace pel {
namespace {

std::string status_term(kavex::ipc::action_status_t status) {
    return tr()->tr(pel_ipc_utils::get_action_status_name_from_action_status(status));
}

// A string column as text; false when the column was never set.
bool get_text(GtkTreeModel* model, GtkTreeIter* row, int column, std::string& text) {
    gchar* value = nullptr;
    gtk_tree_model_get(model, row, column, &value, -1);
    if (!value)
        return false;
    text = value;
    g_free(value);
    return true;
}

bool has_action_text(GtkTreeModel* model, GtkTreeIter* row) {
    std::string action;
    return get_text(model, row, col_action, action) && !action.empty();
}

bool is_error_row(GtkTreeModel* model, GtkTreeIter* row) {
    gboolean error = FALSE;
    gtk_tree_model_get(model, row, col_error, &error, -1);
    return error;
}

GtkTreeView* checked_view(GtkWidget* widget) {
    if (!GTK_IS_TREE_VIEW(widget))
        throw std::invalid_argument("results_treeview_t: no tree view");
    return GTK_TREE_VIEW(widget);
}

// The columns of a row that is yet to be made. A tree store announces a new
// row, and every later change of it, by its path, which it finds by walking
// the rows before it: a row made with all its columns at once costs one
// such walk, not one per change.
class row_values_t {
public:
    row_values_t() = default;
    ~row_values_t() {
        for (int i = 0; i < count_; ++i)
            g_value_unset(&values_[i]);
    }
    row_values_t(const row_values_t&) = delete;
    row_values_t& operator=(const row_values_t&) = delete;

    void text(int column, const std::string& value) { g_value_set_string(next(column, G_TYPE_STRING), value.c_str()); }
    void pixbuf(int column, GdkPixbuf* value) { g_value_set_object(next(column, GDK_TYPE_PIXBUF), value); }
    void record(int column, const row_record_t* value) { g_value_set_boxed(next(column, row_record_type()), value); }
    void flag(int column, bool value) { g_value_set_boolean(next(column, G_TYPE_BOOLEAN), value); }
    void number(int column, gint value) { g_value_set_int(next(column, G_TYPE_INT), value); }
    void time(int column, guint64 value) { g_value_set_uint64(next(column, G_TYPE_UINT64), value); }

    // Makes the row under `parent` (at the top level when null) at
    // `position` (-1: after the last).
    void insert(GtkTreeStore* store, GtkTreeIter* row, GtkTreeIter* parent, gint position) {
        gtk_tree_store_insert_with_valuesv(store, row, parent, position, columns_, values_, count_);
    }

private:
    GValue* next(int column, GType type) {
        if (count_ == col_count)
            throw std::logic_error("row_values_t: more values than columns");
        columns_[count_] = column;
        GValue* value = &values_[count_++];
        g_value_init(value, type);
        return value;
    }

    gint columns_[col_count] = {};
    GValue values_[col_count] = {};
    int count_ = 0;
};

} // namespace

class results_treeview_t::impl : public pel_tree_if {
public:
    impl(GtkTreeView* tree, const std::string& path)
        : pel_tree_if(tree),
          file_(boost::make_shared<restored_t<impl>>(this, path, false)),
          rows_(11),
          soon_(path, [this] { file_->hand_over(snapshot()); }) {}

    void init_tree() override;
    void clear() override;

    void connect_buttons() {
        signals_.connect(tree_, "button-press-event", on_button_pressed, this);
        signals_.connect(tree_, "button-release-event", on_button_pressed, this);
        signals_.connect(tree_, "popup-menu", on_popup_menu, this);
    }
    void read_file();
    bool add(const listed_result_t& row);
    bool add(const listed_result_t& row, const std::vector<kavex::parser::entry_t>& entries);
    std::vector<file_result_t> all_results() const;
    std::vector<item_info_t> get_selected() const;
    bool check_curability_of_selected_items() const;
    int number_of_notifies() const;
    bool holds_threat(const std::string& path) const;
    bool waits_with(const std::string& path, const std::string& report) const;
    void show_action(const std::string& path, const std::string& text);
    void unselect_all();
    void select_first_row();
    void store_results() {
        soon_.stored();
        file_->store_now(snapshot());
    }
    // A row added, replaced or changed by a caller (not by reading the file).
    void changed() { soon_.changed(); }

    // What the file is to hold, made into its text on the writer's thread:
    // the records of the top-level rows in row order, shared with the rows.
    state_writer_t::render_t snapshot() const {
        return archive_of(boost::make_shared<const result_rows_t>(result_rows_t{rows_in_order()}));
    }

    // The file as the list itself would write it; the program writes it
    // from a snapshot (result_rows_t), which writes the same.
    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        save_result_list(ar, result_rows_t{rows_in_order()}.entries());
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int version) {
        // The records first, then the rows of all of them at once; those of a
        // file damaged half-way are shown all the same.
        std::vector<listed_result_t> records;
        try {
            load_result_list(ar, version, [&records](const listed_result_t& r) { records.push_back(r); });
        } catch (...) {
            add_all(records);
            select_first_row();
            throw;
        }
        add_all(records);
        select_first_row();
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    selection_signal_t sig_selection_changed;
    popup_signal_t sig_popup;

private:
    GtkTreeModel* model() const { return GTK_TREE_MODEL(get_store()); }
    // The records of the top-level rows, in row order.
    std::vector<row_record_ptr> rows_in_order() const;
    void add_columns();
    bool find_by_name(const std::string& path, GtkTreeIter* row) const;
    void add_all(const std::vector<listed_result_t>& rows);
    void create_tree_helper(const listed_result_t& row, const kavex::parser::entry_tree_t& root, bool in_front = false);
    // Before a read that depends on the order of the rows.
    void settle_sort() const { sort_.settle(); }

    static gboolean selection_func(GtkTreeSelection* selection, GtkTreeModel* model, GtkTreePath* path,
                                   gboolean currently_selected, gpointer data);
    static void selection_changed(GtkTreeSelection* selection, impl* self);
    static gboolean on_button_pressed(GtkWidget* widget, GdkEventButton* event, impl* self);
    static gboolean on_popup_menu(GtkWidget* widget, impl* self);

    boost::shared_ptr<restored_t<impl>> file_;
    gsignals_holder_t signals_;
    // The top-level row of each path, so that a rescan finds the row it
    // replaces without reading the list. A tree store's row keeps its
    // iterator until it is removed, wherever other rows come and go or a
    // sort moves it; every removal here takes its entry out.
    boost::unordered_map<std::string, GtkTreeIter> rows_;
    // The Action text each row's own state gives, for the rows that show
    // another one for now (show_action); a row made or changed anew takes
    // its own text again and leaves this.
    boost::unordered_map<std::string, std::string> own_action_;
    // The person's sort by a column header, held back while results come
    // in; an order-dependent read, const or not, settles it first.
    mutable paused_sort_t sort_;
    // The rows reach the file within seconds of a change, a storm of results
    // in a few writes. Last: dropped before what its snapshot reads.
    store_soon_t soon_;
};

} // namespace pel

// The file of each row comes after its record (see result_list_archive.h);
// a file of an older version is read without it.
BOOST_CLASS_VERSION(pel::results_treeview_t::impl, pel::result_list_version)

namespace pel {

void results_treeview_t::impl::add_columns() {
    // What was found and when are what a person reads first: the details get
    // room for a threat's description with a name of 30 characters (longer
    // ones end in an ellipsis), the action and the time all they need, and
    // the path gives way, shortened in the middle, when the window is
    // narrow. Both text columns share the room a wider window gives.
    GtkTreeViewColumn* column = add_column(gettext("File"), true);
    add_pixbuf_attribute(column, col_source_icon, PANGO_ELLIPSIZE_NONE);
    // Paths as the report gave them, in any bytes: the store keeps them as
    // they are, for the records and the actions; the row shows them so that
    // two files never look alike.
    pel_utils::show_paths(column, add_text_attribute(column, col_name, PANGO_ELLIPSIZE_MIDDLE), col_name);
    gtk_tree_view_column_set_min_width(column, 200);
    gtk_tree_view_column_set_expand(column, TRUE);
    gtk_tree_view_column_set_sort_column_id(column, col_name);

    column = add_column(gettext("Details"), true);
    add_pixbuf_attribute(column, col_entry_icon, PANGO_ELLIPSIZE_NONE);
    pel_utils::show_names(column, add_text_attribute(column, col_details, PANGO_ELLIPSIZE_END), col_details);
    gtk_tree_view_column_set_min_width(column, threat_details_width(GTK_WIDGET(tree_)));
    gtk_tree_view_column_set_expand(column, TRUE);
    gtk_tree_view_column_set_sort_column_id(column, col_details);

    column = add_column(gettext("Action"), true);
    add_text_attribute(column, col_action, PANGO_ELLIPSIZE_NONE);
    gtk_tree_view_column_set_sort_column_id(column, col_action);

    column = add_column(gettext("Time"), true);
    add_text_attribute(column, col_time_text, PANGO_ELLIPSIZE_NONE);
    gtk_tree_view_column_set_sort_column_id(column, col_time_text);
}

void results_treeview_t::impl::init_tree() {
    if (store_) {
        clear();
        return;
    }
    store_ =
        gtk_tree_store_new(col_count, GDK_TYPE_PIXBUF, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING,
                           G_TYPE_STRING, G_TYPE_UINT64, row_record_type(), G_TYPE_BOOLEAN, G_TYPE_INT);
    gtk_tree_view_set_model(tree_, GTK_TREE_MODEL(store_));
    g_object_unref(store_); // the view holds it
    gtk_tree_view_set_rules_hint(tree_, TRUE);
    add_columns();

    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree_);
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    signals_.connect(selection, "changed", selection_changed, this);
    gtk_tree_selection_set_select_function(selection, selection_func, this, nullptr);
}

void results_treeview_t::impl::clear() {
    pel_tree_if::clear();
    rows_.clear();
    own_action_.clear();
    store_results();
}

void results_treeview_t::impl::read_file() {
    try {
        file_->load();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "invalid " << file_->path() << ":" << e.what());
    }
}

bool results_treeview_t::impl::find_by_name(const std::string& path, GtkTreeIter* row) const {
    const auto found = rows_.find(path);
    if (found == rows_.end())
        return false;
    *row = found->second;
    return true;
}

bool results_treeview_t::impl::add(const listed_result_t& row) { return add(row, parse_report(row.record.report)); }

bool results_treeview_t::impl::add(const listed_result_t& listed, const std::vector<kavex::parser::entry_t>& entries) {
    PEL_ASSERT_GTK_THREAD();
    const file_result_t& record = listed.record;
    GtkTreeIter row;
    if (entries.empty()) {
        // A status change of a known object, such as a cure that left no
        // report of its own.
        if (find_by_name(record.path, &row)) {
            if (record.action_status != kavex::ipc::action_status_nothing) {
                own_action_.erase(record.path);
                // The row's record says so too, for its file, which stays
                // the file the row judged.
                const row_record_t* was = record_of(model(), &row);
                file_result_t changed = was->record;
                changed.action_status = record.action_status;
                const row_record_ptr kept(new row_record_t(changed, was->judged));
                gtk_tree_store_set(store_, &row, col_action, status_term(record.action_status).c_str(), col_status,
                                   static_cast<gint>(record.action_status), col_record, kept.get(), -1);
                select_first_row();
            }
        } else {
            PEL_LOG(LOG_WARNING, "cannot create item with empty report");
        }
        return true;
    }
    const kavex::parser::entry_tree_t tree(entries);
    bool is_new = true;
    if (find_by_name(record.path, &row)) {
        // Its nested rows go with it.
        gtk_tree_store_remove(store_, &row);
        rows_.erase(record.path);
        own_action_.erase(record.path);
        is_new = false;
    }
    sort_.pause(GTK_TREE_SORTABLE(store_));
    create_tree_helper(listed, tree);
    return is_new;
}

// The same rows as add() of each record in turn, made faster: a tree store
// finds the place of a new row by walking the rows before it at its level,
// so that appending n rows one by one takes n*n/2 steps. Here each record's
// rows are made once, from the last record to the first, each put in front
// of the others, with the view detached from the store meanwhile.
void results_treeview_t::impl::add_all(const std::vector<listed_result_t>& records) {
    PEL_ASSERT_GTK_THREAD();
    struct planned_t {
        const listed_result_t* record;
        std::vector<kavex::parser::entry_t> entries;
        bool replaced;
    };
    std::vector<planned_t> plan;
    plan.reserve(records.size());
    boost::unordered_map<std::string, std::size_t> shown; // path -> its record in the plan
    const bool store_empty = gtk_tree_model_iter_n_children(model(), nullptr) == 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::vector<kavex::parser::entry_t> entries = parse_report(records[i].record.report);
        // A status change of a row (a record without a report) is left to
        // add(), as are the records for a list that has rows already.
        if (!store_empty || entries.empty()) {
            for (const planned_t& p : plan)
                if (!p.replaced)
                    add(*p.record, p.entries);
            for (std::size_t rest = i; rest < records.size(); ++rest)
                add(records[rest]);
            return;
        }
        const auto known = shown.find(records[i].record.path);
        if (known != shown.end()) {
            plan[known->second].replaced = true;
            known->second = plan.size();
        } else {
            shown.emplace(records[i].record.path, plan.size());
        }
        plan.push_back(planned_t{&records[i], std::move(entries), false});
    }
    if (plan.empty())
        return;
    const detached_model_t detached(tree_, model());
    for (auto p = plan.rbegin(); p != plan.rend(); ++p) {
        if (p->replaced)
            continue;
        create_tree_helper(*p->record, kavex::parser::entry_tree_t(p->entries), true);
    }
}

void results_treeview_t::impl::create_tree_helper(const listed_result_t& listed,
                                                  const kavex::parser::entry_tree_t& root, bool in_front) {
    const file_result_t& record = listed.record;
    // Depth first without recursion: a report may nest as deep as it likes.
    struct pending_t {
        const kavex::parser::entry_tree_t* node;
        bool has_parent;
        GtkTreeIter parent;
        std::string parent_path;
    };
    std::vector<pending_t> stack;
    stack.push_back(pending_t{&root, false, GtkTreeIter(), std::string()});
    while (!stack.empty()) {
        pending_t current = stack.back();
        stack.pop_back();
        const kavex::parser::entry_t& entry = current.node->entry();
        const bool top_level = !current.has_parent;

        // What was done to this object is its Action, not a row: the last
        // action line tells it, else the record's status. A restored file
        // is again what the report found, whatever its lines say was done
        // to it since (a backup's report says it was cured): the status
        // tells, and no action line.
        bool has_action = top_level && record.action_status != kavex::ipc::action_status_nothing;
        std::string action = has_action ? status_term(record.action_status) : std::string();
        std::vector<pending_t> children;
        for (const auto& child : current.node->children()) {
            const kavex::parser::entry_t& e = child->entry();
            if (e.global_type == kavex::parser::global_action) {
                if (record.action_status == kavex::ipc::action_status_restored)
                    continue;
                // A line that names no action (" - incurable") leaves what
                // was done to the object after it (removed, say) as it was.
                const std::string said = get_description(e.type);
                if (!said.empty() || !has_action) {
                    has_action = true;
                    action = tr()->tr(said);
                }
            } else if (!(e.path == entry.path && e.global_type == kavex::parser::global_clean)) {
                children.push_back(pending_t{child.get(), true, GtkTreeIter(), entry.path});
            }
        }

        row_values_t values;
        if (top_level)
            values.text(col_name, record.path);
        else
            values.text(col_name, current.parent_path.empty() ? entry.path : pel_utils::base_name(entry.path));
        values.pixbuf(col_entry_icon, get_entry_icon(entry.type));
        values.text(col_details, get_description(entry.type) + " " + entry.rest);
        values.flag(col_error, entry.global_type == kavex::parser::global_error);
        if (top_level) {
            values.pixbuf(col_source_icon, record.source == file_result_t::src_monitor ? pel_pictures::warlin_icon()
                                                                                       : pel_pictures::scanner_icon());
            values.record(col_record, row_record_ptr(new row_record_t(record, listed.judged)).get());
            if (record.time != -1) {
                values.text(col_time_text,
                            pel_utils::get_format_local_time(time_format, static_cast<time_t>(record.time)));
                values.time(col_time, static_cast<guint64>(record.time));
            }
        }
        if (has_action) {
            values.text(col_action, action);
            values.number(col_status, static_cast<gint>(record.action_status));
        }
        GtkTreeIter row;
        values.insert(store_, &row, top_level ? nullptr : &current.parent, top_level && in_front ? 0 : -1);
        if (top_level)
            rows_[record.path] = row;

        for (pending_t& child : children)
            child.parent = row;
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

std::vector<row_record_ptr> results_treeview_t::impl::rows_in_order() const {
    settle_sort();
    std::vector<row_record_ptr> rows;
    GtkTreeModel* m = model();
    rows.reserve(static_cast<std::size_t>(gtk_tree_model_iter_n_children(m, nullptr)));
    GtkTreeIter row;
    for (bool ok = gtk_tree_model_get_iter_first(m, &row); ok; ok = gtk_tree_model_iter_next(m, &row))
        if (const row_record_t* r = record_of(m, &row))
            rows.emplace_back(r);
    return rows;
}

std::vector<file_result_t> results_treeview_t::impl::all_results() const {
    std::vector<file_result_t> records;
    for (const listed_result_t& entry : result_rows_t{rows_in_order()}.entries())
        records.push_back(entry.record);
    return records;
}

std::vector<results_treeview_t::item_info_t> results_treeview_t::impl::get_selected() const {
    settle_sort();
    std::vector<item_info_t> items;
    GtkTreeModel* m = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(tree_), &m);
    for (GList* l = rows; l; l = l->next) {
        GtkTreeIter row;
        if (!gtk_tree_model_get_iter(m, &row, static_cast<GtkTreePath*>(l->data)))
            continue;
        item_info_t item;
        if (!get_text(m, &row, col_name, item.name)) {
            PEL_LOG(LOG_WARNING, "xm, stored filename is NULL");
            continue;
        }
        if (const row_record_t* r = record_of(m, &row)) {
            item.report = r->record.report;
            item.judged = r->judged;
        }
        item.error = is_error_row(m, &row);
        items.push_back(item);
    }
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return items;
}

bool results_treeview_t::impl::check_curability_of_selected_items() const {
    const std::vector<item_info_t> items = get_selected();
    if (items.empty())
        return true;
    for (const item_info_t& item : items)
        if (!item.error)
            return true;
    return false;
}

bool results_treeview_t::impl::holds_threat(const std::string& path) const {
    GtkTreeIter row;
    if (!find_by_name(path, &row))
        return false;
    for (const kavex::parser::entry_t& e : parse_report(record_of(model(), &row)->record.report))
        if (e.global_type == kavex::parser::global_threat)
            return true;
    return false;
}

bool results_treeview_t::impl::waits_with(const std::string& path, const std::string& report) const {
    GtkTreeIter row;
    return find_by_name(path, &row) && record_of(model(), &row)->record.report == report &&
           !has_action_text(model(), &row) && !is_error_row(model(), &row);
}

int results_treeview_t::impl::number_of_notifies() const {
    int count = 0;
    GtkTreeModel* m = model();
    GtkTreeIter row;
    for (bool ok = gtk_tree_model_get_iter_first(m, &row); ok; ok = gtk_tree_model_iter_next(m, &row)) {
        std::string name;
        if (get_text(m, &row, col_name, name) && !has_action_text(m, &row) && !is_error_row(m, &row))
            ++count;
    }
    return count;
}

void results_treeview_t::impl::unselect_all() { gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree_)); }

void results_treeview_t::impl::select_first_row() {
    settle_sort();
    GtkTreeModel* m = model();
    GtkTreeIter row;
    for (bool ok = gtk_tree_model_get_iter_first(m, &row); ok; ok = gtk_tree_model_iter_next(m, &row)) {
        // A row whose Action was never set is not waiting for the user; one
        // set to an empty text (an incurable object) is.
        std::string action;
        if (get_text(m, &row, col_action, action) && action.empty()) {
            GtkTreeSelection* selection = gtk_tree_view_get_selection(tree_);
            gtk_tree_selection_unselect_all(selection);
            gtk_tree_selection_select_iter(selection, &row);
            return;
        }
    }
}

gboolean results_treeview_t::impl::selection_func(GtkTreeSelection*, GtkTreeModel* model, GtkTreePath* path,
                                                  gboolean currently_selected, gpointer) {
    // A nested row may be deselected but never selected, and an object that
    // was dealt with cannot be chosen again.
    if (gtk_tree_path_get_depth(path) != 1)
        return currently_selected;
    if (currently_selected)
        return TRUE;
    GtkTreeIter row;
    if (!gtk_tree_model_get_iter(model, &row, path))
        return FALSE;
    return !has_action_text(model, &row);
}

void results_treeview_t::impl::selection_changed(GtkTreeSelection* selection, impl* self) {
    self->sig_selection_changed(gtk_tree_selection_count_selected_rows(selection) != 0);
}

gboolean results_treeview_t::impl::on_button_pressed(GtkWidget*, GdkEventButton* event, impl* self) {
    try {
        const auto open_menu = [self, event] { self->sig_popup(event->button, event->time); };
        return self->on_right_button(event, open_menu) ? TRUE : FALSE;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
        return FALSE;
    }
}

// The keyboard's way to the menu (Menu, Shift+F10): for the selected rows,
// as the right button gives it; a list without a menu, or without a
// selected row, leaves the key to others.
gboolean results_treeview_t::impl::on_popup_menu(GtkWidget*, impl* self) {
    GtkTreePath* row = row_for_menu(self->tree_);
    if (!row || self->sig_popup.empty()) {
        if (row)
            gtk_tree_path_free(row);
        return FALSE;
    }
    gtk_tree_path_free(row);
    try {
        self->sig_popup(0, gtk_get_current_event_time());
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
    return TRUE;
}

void results_treeview_t::popup_menu(GtkMenu* menu, unsigned int button, unsigned int time) const {
    popup_tree_menu(impl_->get_tree(), menu, button, time);
}

results_treeview_t::results_treeview_t(GtkWidget* tree_view, const std::string& path)
    : impl_(boost::make_shared<impl>(checked_view(tree_view), path)),
      sig_selection_changed(impl_->sig_selection_changed),
      sig_popup(impl_->sig_popup) {
    impl_->init_tree();
    impl_->connect_buttons();
    impl_->read_file();
    impl_->select_first_row();
}

bool results_treeview_t::add(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries,
                             const boost::optional<file_identity_t>& judged) {
    const bool is_new = impl_->add(listed_result_t{record, judged}, entries);
    impl_->changed();
    return is_new;
}

std::vector<file_result_t> results_treeview_t::all_results() const { return impl_->all_results(); }

std::vector<results_treeview_t::item_info_t> results_treeview_t::get_selected() const { return impl_->get_selected(); }

bool results_treeview_t::check_curability_of_selected_items() const {
    return impl_->check_curability_of_selected_items();
}

int results_treeview_t::number_of_notifies() const { return impl_->number_of_notifies(); }
bool results_treeview_t::holds_threat(const std::string& path) const { return impl_->holds_threat(path); }
bool results_treeview_t::waits_with(const std::string& path, const std::string& report) const {
    return impl_->waits_with(path, report);
}

void results_treeview_t::impl::show_action(const std::string& path, const std::string& text) {
    PEL_ASSERT_GTK_THREAD();
    GtkTreeIter row;
    if (!find_by_name(path, &row)) {
        own_action_.erase(path);
        return;
    }
    const auto own = own_action_.find(path);
    if (text.empty()) {
        if (own == own_action_.end())
            return;
        gtk_tree_store_set(store_, &row, col_action, own->second.c_str(), -1);
        own_action_.erase(own);
        return;
    }
    if (own == own_action_.end()) {
        std::string shown;
        get_text(model(), &row, col_action, shown);
        own_action_.emplace(path, shown);
    }
    gtk_tree_store_set(store_, &row, col_action, text.c_str(), -1);
}

void results_treeview_t::show_action(const std::string& path, const std::string& text) {
    impl_->show_action(path, text);
}

void results_treeview_t::unselect_all() { impl_->unselect_all(); }

void results_treeview_t::clear() { impl_->clear(); }

void results_treeview_t::store_results() { impl_->store_results(); }

} // namespace pel
