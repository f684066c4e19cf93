/*
 * Builds the excluded-paths control on a tree view and a combo box entry. impl, a pel_tree_if,
 * owns the one-column store, mirrors the selected row into the combo box and writes combo edits
 * back into that row. Plus reuses the first empty row or appends one, minus deletes the selected
 * row, and open puts a chosen directory into the combo box. An empty store holds one placeholder
 * row with selection switched off; add_row and the row-deleted handler keep that rule, and get
 * hides the placeholder from callers.
 */
#include "windows/pathes_view.h"

#include <libintl.h>

#include <algorithm>

#include <boost/algorithm/string/trim.hpp>

#include "base/gsignals_holder.h"
#include "base/gtk_helpers.h"
#include "base/gtk_thread_check.h"
#include "base/pel_tree_if.h"

namespace pel {

namespace {

const int choose_directory = 2;

// A row whose text equals this string is what get() and apply_placeholder_rule take for the
// placeholder row.
std::string placeholder() { return gettext("Excluded paths are not specified."); }

std::string trimmed(const std::string& text) { return boost::algorithm::trim_copy(text); }

} // namespace

struct pathes_view_t::impl : public pel_tree_if {
    struct parsed_item_t {
        std::string path;
    };

    // The combo box entry and the texts it offers, in the order added.
    struct combobox_entry_t {
        GtkComboBoxEntry* entry;
        std::vector<std::string> items;

        explicit combobox_entry_t(GtkComboBoxEntry* e) : entry(e) {}

        // Trims the text and skips it if already offered; otherwise it appends it and makes it
        // active. For example, offering " /tmp " after "/tmp" changes nothing, not even the active
        // item.
        void offer(const std::string& text) {
            const std::string t = trimmed(text);
            if (std::find(items.begin(), items.end(), t) != items.end())
                return;
            items.push_back(t);
            gtk_combo_box_append_text(GTK_COMBO_BOX(entry), t.c_str());
            gtk_combo_box_set_active(GTK_COMBO_BOX(entry), gint(items.size() - 1));
        }

        // An empty text, as from on_selection with nothing selected, is offered on its first use
        // and becomes an item of its own; later calls just make it active.
        void select(const std::string& text) {
            const std::vector<std::string>::iterator it = std::find(items.begin(), items.end(), text);
            if (it == items.end())
                offer(text);
            else
                gtk_combo_box_set_active(GTK_COMBO_BOX(entry), gint(it - items.begin()));
        }

        // gtk_combo_box_get_active_text returns a newly allocated string or null; null becomes an
        // empty text.
        std::string active_text() const {
            gchar* text = gtk_combo_box_get_active_text(GTK_COMBO_BOX(entry));
            std::string out = text ? text : "";
            g_free(text);
            return out;
        }
    };

    boost::shared_ptr<combobox_entry_t> combo;
    unsigned long combo_changed_id = 0;
    GtkTreeIter last_appended;
    gsignals_holder_t signals;
    // Handler id of row-deleted, blocked wherever a removal must not re-run the placeholder rule.
    unsigned long row_deleted_id = 0;

    impl(GtkTreeView* tree, GtkComboBoxEntry* entry) : pel_tree_if(tree), combo(new combobox_entry_t(entry)) {}
    // The rows stay with the tree view: emptying the store now would announce
    // each deletion to the settings binding, which would read this view while
    // it is being destroyed.
    ~impl() override { store_ = nullptr; }

    // A second call on an existing store only clears it; the column is set up on the first call
    // only.
    void init_tree() override {
        if (store_) {
            clear();
            return;
        }
        init_text_list(gettext("File"));
    }

    // In mode NONE, the placeholder state, no row counts as selected, so combo edits and minus
    // leave the placeholder alone.
    bool selected(GtkTreeIter* iter) const {
        if (gtk_tree_selection_get_mode(selection()) == GTK_SELECTION_NONE)
            return false;
        return gtk_tree_selection_get_selected(selection(), nullptr, iter) != FALSE;
    }

    // If the first row is the placeholder, it is removed with row-deleted blocked so this method
    // is not re-entered, and selection is re-enabled. If the store is empty, the placeholder is
    // appended and selection switched off. For example, the first path added lands after the
    // placeholder, which this then removes.
    void apply_placeholder_rule() {
        GtkTreeIter first;
        if (gtk_tree_model_get_iter_first(model(), &first)) {
            if (text_of(&first) == placeholder()) {
                gtk_tree_selection_set_mode(selection(), GTK_SELECTION_SINGLE);
                g_signal_handler_block(store_, row_deleted_id);
                gtk_tree_store_remove(store_, &first);
                g_signal_handler_unblock(store_, row_deleted_id);
            }
            return;
        }
        gtk_tree_store_append(store_, &first, nullptr);
        gtk_tree_store_set(store_, &first, 0, placeholder().c_str(), -1);
        gtk_tree_selection_set_mode(selection(), GTK_SELECTION_NONE);
    }

    void add_row(const std::string& text) {
        GtkTreeIter iter;
        gtk_tree_store_append(store_, &iter, nullptr);
        gtk_tree_store_set(store_, &iter, 0, text.c_str(), -1);
        apply_placeholder_rule();
        // Selecting must come after the placeholder rule, since a selection in mode NONE selects
        // nothing.
        gtk_tree_selection_select_iter(selection(), &iter);
        last_appended = iter;
        combo->offer(text);
    }

    // The changed handler is blocked because setting the active item would otherwise write back
    // into the row. With nothing selected, the combo is made insensitive and given an empty text.
    static void on_selection(GtkTreeSelection*, impl* self) {
        GtkTreeIter iter;
        const bool any = self->selected(&iter);
        gtk_widget_set_sensitive(GTK_WIDGET(self->combo->entry), any);
        g_signal_handler_block(self->combo->entry, self->combo_changed_id);
        self->combo->select(any ? self->text_of(&iter) : std::string());
        g_signal_handler_unblock(self->combo->entry, self->combo_changed_id);
    }

    // With no selected row, including the placeholder state, the typed text goes nowhere.
    static void on_entry_changed(GtkComboBox* box, impl* self) {
        gchar* text = gtk_combo_box_get_active_text(box);
        GtkTreeIter iter;
        if (text && self->selected(&iter))
            gtk_tree_store_set(self->store_, &iter, 0, text, -1);
        g_free(text);
    }

    // Repeated presses never stack empty rows: the first row with empty text is selected instead.
    // In the placeholder state nothing is selected and no row is empty, so an empty row is
    // appended and the placeholder rule removes the placeholder.
    static void on_plus(GtkButton*, impl* self) {
        GtkTreeIter iter;
        if (self->selected(&iter)) {
            const std::string text = self->text_of(&iter);
            if (!text.empty())
                self->combo->offer(text);
        }
        for (gboolean ok = gtk_tree_model_get_iter_first(self->model(), &iter); ok;
             ok = gtk_tree_model_iter_next(self->model(), &iter)) {
            if (self->text_of(&iter).empty()) {
                gtk_tree_selection_select_iter(self->selection(), &iter);
                return;
            }
        }
        self->add_row("");
    }

    // The path is stepped back before removal so the row above gets selected. On the first row,
    // gtk_tree_path_prev fails and leaves the path, so the row that moves up into it is selected.
    // If the list empties, the placeholder comes in and nothing gets selected.
    static void on_minus(GtkButton*, impl* self) {
        GtkTreeIter iter;
        if (!self->selected(&iter))
            return;
        GtkTreePath* path = gtk_tree_model_get_path(self->model(), &iter);
        gtk_tree_path_prev(path);
        gtk_tree_store_remove(self->store_, &iter);
        gtk_tree_selection_select_path(self->selection(), path);
        gtk_tree_path_free(path);
    }

    // select sets the active item with the changed handler connected, so on_entry_changed writes
    // the result into the selected row.
    static void on_open(GtkButton*, impl* self) {
        const std::string chosen = pel_gtk_choose_path(trimmed(self->combo->active_text()), choose_directory);
        self->combo->select(chosen);
    }

    static void on_row_deleted(GtkTreeModel*, GtkTreePath*, impl* self) { self->apply_placeholder_rule(); }
};

pathes_view_t::pathes_view_t(GtkTreeView* tree, GtkComboBoxEntry* entry, GtkButton* open, GtkButton* plus,
                             GtkButton* minus)
    : impl_(new impl(tree, entry)) {
    PEL_ASSERT_GTK_THREAD();
    impl* i = impl_.get();
    i->init_tree();
    i->signals.connect(i->selection(), "changed", impl::on_selection, i);
    i->signals.connect(open, "clicked", impl::on_open, i);
    i->signals.connect(plus, "clicked", impl::on_plus, i);
    i->signals.connect(minus, "clicked", impl::on_minus, i);
    // Both ids are kept because the placeholder rule, set and on_selection block these handlers.
    i->row_deleted_id = i->signals.connect(i->get_store(), "row-deleted", impl::on_row_deleted, i);
    i->combo_changed_id = i->signals.connect(entry, "changed", impl::on_entry_changed, i);
}

void pathes_view_t::set(const std::vector<std::string>& items) {
    PEL_ASSERT_GTK_THREAD();
    // Emptying the list must not bring the placeholder in between.
    g_signal_handler_block(impl_->get_store(), impl_->row_deleted_id);
    impl_->clear();
    // clear may leave mode NONE from a shown placeholder, and add_row could not select its rows
    // under it.
    gtk_tree_selection_set_mode(impl_->selection(), GTK_SELECTION_SINGLE);
    g_signal_handler_unblock(impl_->get_store(), impl_->row_deleted_id);
    for (const std::string& item : items) {
        const std::string t = trimmed(item);
        if (!t.empty())
            impl_->add_row(t);
    }
    // Needed when every item is blank: no add_row ran, so the empty store gets the placeholder
    // here.
    impl_->apply_placeholder_rule();
}

std::vector<std::string> pathes_view_t::get() const {
    std::vector<std::string> out;
    const std::string shown_placeholder = placeholder();
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(impl_->model(), &iter); ok;
         ok = gtk_tree_model_iter_next(impl_->model(), &iter)) {
        gchar* text = nullptr;
        gtk_tree_model_get(impl_->model(), &iter, 0, &text, -1);
        // Rows are judged after trimming but returned untrimmed, as the combo wrote them.
        if (text && !trimmed(text).empty() && text != shown_placeholder)
            out.push_back(text);
        g_free(text);
    }
    return out;
}

GtkTreeView* pathes_view_t::get_treeview() const { return impl_->get_tree(); }

} // namespace pel
