#include "windows/journal_view.h"

#include <libintl.h>

#include "base/detached_model.h"
#include "base/name_views.h"
#include "base/pel_tree_if.h"
#include "base/text_utils.h"

namespace pel {

namespace {

enum column_t { col_time, col_component, col_message, col_count };

// Pads to `width` bytes as "%-*s" does, and never cuts.
std::string padded(const char* text, std::string::size_type width) {
    std::string s = text ? text : "";
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// A field as one line of the export: a line feed or carriage return in a
// message (a name holding one, a child's output) would start what reads as
// another record. Each is written as "\n" or "\r", and a backslash as
// "\\", so that the line reads back as the text it was.
std::string one_line(const char* text) {
    std::string out;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '\\')
            out += "\\\\";
        else if (*c == '\n')
            out += "\\n";
        else if (*c == '\r')
            out += "\\r";
        else
            out += *c;
    }
    return out;
}

// The time the record was made, as the table shows it; nothing for a record
// whose time nobody kept, rather than a time it does not have.
std::string stamp_of(const message_t& m) {
    return m.time > 0 ? pel_utils::get_format_local_time("%F %X", m.time) : std::string();
}

} // namespace

struct journal_view_t::impl : pel_tree_if {
    explicit impl(GtkTreeView* view) : pel_tree_if(view) {}

    void init_tree() override {
        if (store_) {
            clear();
            return;
        }
        store_ = gtk_tree_store_new(col_count, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
        gtk_tree_view_set_model(tree_, GTK_TREE_MODEL(store_));
        g_object_unref(store_);
        const char* titles[col_count] = {gettext("Time"), gettext("Component"), gettext("Message")};
        for (int c = 0; c < col_count; ++c) {
            GtkTreeViewColumn* column = add_column(titles[c], true);
            // A message may name any file, in any bytes, at any length: it
            // takes the room left and ends in an ellipsis where it is long,
            // whole in its tooltip. The store keeps the record's own bytes,
            // which the export writes.
            GtkCellRenderer* cell =
                add_text_attribute(column, c, c == col_message ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
            if (c != col_time)
                pel_utils::show_names(column, cell, c);
            gtk_tree_view_column_set_expand(column, c == col_message ? TRUE : FALSE);
            gtk_tree_view_column_set_sort_column_id(column, c);
        }
        gtk_tree_view_set_search_column(tree_, col_message);
    }

    // The store walks the rows before a new one at its level: the rows are
    // made from the last to the first, each put in front, with the view
    // detached from the store meanwhile.
    void add_all(const std::vector<message_t>& messages) {
        const detached_model_t detached(tree_, GTK_TREE_MODEL(store_));
        for (std::size_t i = messages.size(); i-- > 0;) {
            GtkTreeIter iter;
            gtk_tree_store_prepend(store_, &iter, nullptr);
            gtk_tree_store_set(store_, &iter, col_time, stamp_of(messages[i]).c_str(), col_component,
                               messages[i].component.c_str(), col_message, messages[i].text.c_str(), -1);
        }
    }
};

journal_view_t::journal_view_t(GtkTreeView* view) : impl_(new impl(view)) { impl_->init_tree(); }

void journal_view_t::add(const message_t& m) {
    const std::string stamp = stamp_of(m);
    GtkTreeIter iter;
    gtk_tree_store_append(impl_->get_store(), &iter, nullptr);
    gtk_tree_store_set(impl_->get_store(), &iter, col_time, stamp.c_str(), col_component, m.component.c_str(),
                       col_message, m.text.c_str(), -1);
}

void journal_view_t::add_all(const std::vector<message_t>& messages) {
    GtkTreeModel* model = GTK_TREE_MODEL(impl_->get_store());
    gint sort_column = 0;
    GtkSortType order = GTK_SORT_ASCENDING;
    // Rows put in front of a sorted table or of rows already there would
    // not stand where add() puts them.
    if (gtk_tree_model_iter_n_children(model, nullptr) > 0 ||
        gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(model), &sort_column, &order)) {
        for (const message_t& m : messages)
            add(m);
        return;
    }
    impl_->add_all(messages);
}

void journal_view_t::clear() { impl_->clear(); }

std::string journal_view_t::get_report() const {
    std::string report;
    GtkTreeModel* model = GTK_TREE_MODEL(impl_->get_store());
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        gchar* fields[col_count] = {};
        gtk_tree_model_get(model, &iter, col_time, &fields[col_time], col_component, &fields[col_component],
                           col_message, &fields[col_message], -1);
        report += padded(fields[col_time], 20) + " " + padded(one_line(fields[col_component]).c_str(), 20) + ": " +
                  one_line(fields[col_message]) + "\n";
        for (gchar* f : fields)
            g_free(f);
    }
    return report;
}

} // namespace pel
