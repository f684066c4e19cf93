/*
 * Shows one row per kind of journal record with Notify and Sound check boxes and a file, edits
 * them through the check boxes, two master toggles and a file entry, and turns the rows into
 * "sound:notify:type:file" items and back. The constructor must run init_tree, connect and
 * add_rows in that order, since connect needs the tree's selection and add_rows needs the store.
 * The selected row and the file entry follow each other: selecting a row shows its file with the
 * entry's handler blocked, and changing the entry writes into the selected row and fires
 * on_file_changed. The sounds map is rebuilt only by get and set.
 */
#include "windows/sounds_view.h"

#include <libintl.h>

#include <algorithm>
#include <cstdint>

#include "base/gsignals_holder.h"
#include "base/gtk_helpers.h"
#include "base/pel_tree_if.h"
#include "conf/sound_items.h"
#include "windows/pel_sound.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Same order as the store's column types in init_tree: two booleans, the type as int, then
// description and file strings; col_count is the number of columns.
enum column_t { col_sound, col_notify, col_type, col_description, col_file, col_count };

// Nine, per the constructor's static_assert, so a row per description.
const int rows = notify::notify_type_size;

} // namespace

struct sounds_view_t::impl : pel_tree_if {
    // parse leaves type unchecked; set checks it against the row count, rebuild_map does not.
    struct parsed_item_t {
        bool sound = false;
        bool notify = false;
        std::int32_t type = 0;
        std::string file;
    };

    // The entry in which the selected row's file is shown and typed, with
    // every file it has offered so far.
    class combobox_entry_t {
    public:
        explicit combobox_entry_t(GtkComboBoxEntry* combo) : combo_(combo) {}

        GtkComboBoxEntry* widget() const { return combo_; }
        // The entry's current text, whether typed or picked from the list.
        std::string text() const { return gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo_)))); }
        // A new text is appended and made active; a known one changes nothing.
        void offer(const std::string& file) {
            // add_rows uses this to put the empty file in the list without moving an entry that
            // already holds it.
            if (index_of(file) < 0)
                show(file);
        }
        // Makes the text active, appending it first when it is new.
        void show(const std::string& file) {
            // files_ grows only together with append_text, so an index into it is the combo's own
            // row index.
            int index = index_of(file);
            if (index < 0) {
                files_.push_back(file);
                gtk_combo_box_append_text(GTK_COMBO_BOX(combo_), file.c_str());
                index = static_cast<int>(files_.size()) - 1;
            }
            // Making a row active emits the combo's "changed", which reaches on_entry_changed
            // unless its handler is blocked.
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo_), index);
        }

    private:
        int index_of(const std::string& file) const {
            const auto found = std::find(files_.begin(), files_.end(), file);
            return found == files_.end() ? -1 : static_cast<int>(found - files_.begin());
        }

        GtkComboBoxEntry* combo_;
        // Only texts passed to offer or show; text the user types is not added.
        std::vector<std::string> files_;
    };

    impl(GtkTreeView* tree, GtkComboBoxEntry* file_entry, GtkToggleButton* sound_toggle,
         GtkToggleButton* notify_toggle);

    void init_tree() override;
    void connect(GtkButton* play, GtkButton* open);
    void add_rows();

    static bool parse(const std::string& item, parsed_item_t& parsed);
    void rebuild_map(const std::vector<std::string>& items);
    bool selected(GtkTreeIter* iter) const;
    void show_selected_file();
    void show_file(const std::string& file, bool block);
    void toggle_row(const gchar* path, int column);
    void update_master(int column);
    void set_all(int column, bool on);
    // Any column other than col_sound maps to the notify toggle; the same holds for the handler id
    // below.
    GtkToggleButton* master(int column) const { return column == col_sound ? sound_toggle : notify_toggle; }
    gulong master_handler(int column) const { return column == col_sound ? sound_handler : notify_handler; }

    static void on_sound_cell_toggled(GtkCellRendererToggle*, gchar* path, impl* self) {
        self->toggle_row(path, col_sound);
    }
    static void on_notify_cell_toggled(GtkCellRendererToggle*, gchar* path, impl* self) {
        self->toggle_row(path, col_notify);
    }
    // A click on the master sets a definite state, so the mixed look goes first; set_all does not
    // call update_master, so the button stays as clicked.
    static void on_sound_toggled(GtkToggleButton* b, impl* self) {
        gtk_toggle_button_set_inconsistent(b, FALSE);
        self->set_all(col_sound, gtk_toggle_button_get_active(b));
    }
    static void on_notify_toggled(GtkToggleButton* b, impl* self) {
        gtk_toggle_button_set_inconsistent(b, FALSE);
        self->set_all(col_notify, gtk_toggle_button_get_active(b));
    }
    static void on_selection_changed(GtkTreeSelection*, impl* self) { self->show_selected_file(); }
    static void on_entry_changed(GtkComboBox*, impl* self);
    static void on_play(GtkButton*, impl* self);
    static void on_open(GtkButton*, impl* self);

    boost::signals2::signal<void()> on_file_changed;
    boost::shared_ptr<combobox_entry_t> combo;
    // Handler ids kept so that show_file and update_master can block their own handlers.
    gulong combo_handler = 0;
    sounds_map_t sounds_map;
    GtkToggleButton* sound_toggle;
    GtkToggleButton* notify_toggle;
    gulong notify_handler = 0;
    gulong sound_handler = 0;
    std::vector<std::string> descriptions;
    gsignals_holder_t signals;
};

sounds_view_t::impl::impl(GtkTreeView* tree, GtkComboBoxEntry* file_entry, GtkToggleButton* sound_toggle,
                          GtkToggleButton* notify_toggle)
    : pel_tree_if(tree),
      combo(new combobox_entry_t(file_entry)),
      sound_toggle(sound_toggle),
      notify_toggle(notify_toggle),
      descriptions({gettext("Important message"), gettext("Scanning finished"), gettext("Threat detected"),
                    gettext("Failed to check file"), gettext("Update required"), gettext("Program launched"),
                    gettext("Errors"), gettext("Info"), gettext("File neutralized")}) {
    // A new kind with no description fails to compile instead of indexing past the list.
    static_assert(notify::notify_type_size == 9, "one description per kind");
}

// A second call empties the rows but keeps the store, columns and cell handlers.
void sounds_view_t::impl::init_tree() {
    if (store_) {
        clear();
        return;
    }
    store_ = gtk_tree_store_new(col_count, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING);
    gtk_tree_view_set_model(tree_, GTK_TREE_MODEL(store_));
    // From here the tree view holds the store's reference; store_ is used only while the view
    // keeps it.
    g_object_unref(store_);
    gtk_tree_view_set_rules_hint(tree_, TRUE);

    GtkTreeViewColumn* column = add_column("", true);
    add_text_attribute(column, col_description, PANGO_ELLIPSIZE_NONE);
    gtk_tree_view_column_set_min_width(column, 250);

    column = add_column(gettext("Notify"), false);
    GtkCellRenderer* notify_cell = add_toggle_attribute(column, col_notify, PANGO_ELLIPSIZE_NONE);
    gtk_tree_view_column_set_min_width(column, 120);

    column = add_column(gettext("Sound"), false);
    GtkCellRenderer* sound_cell = add_toggle_attribute(column, col_sound, PANGO_ELLIPSIZE_NONE);
    gtk_tree_view_column_set_min_width(column, 100);

    column = add_column(gettext("File"), false);
    // Long paths are cut in the middle, keeping both ends in view.
    add_text_attribute(column, col_file, PANGO_ELLIPSIZE_MIDDLE);

    signals.connect(notify_cell, "toggled", &impl::on_notify_cell_toggled, this);
    signals.connect(sound_cell, "toggled", &impl::on_sound_cell_toggled, this);
}

void sounds_view_t::impl::connect(GtkButton* play, GtkButton* open) {
    signals.connect(gtk_tree_view_get_selection(tree_), "changed", &impl::on_selection_changed, this);
    signals.connect(open, "clicked", &impl::on_open, this);
    signals.connect(play, "clicked", &impl::on_play, this);
    combo_handler = signals.connect(combo->widget(), "changed", &impl::on_entry_changed, this);
    notify_handler = signals.connect(notify_toggle, "toggled", &impl::on_notify_toggled, this);
    sound_handler = signals.connect(sound_toggle, "toggled", &impl::on_sound_toggled, this);
}

void sounds_view_t::impl::add_rows() {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree_);
    for (int type = 0; type < rows; ++type) {
        GtkTreeIter iter;
        gtk_tree_store_append(store_, &iter, nullptr);
        // Rows are appended in type order, so the row at position n holds type n; set relies on
        // this to find a type's row.
        gtk_tree_store_set(store_, &iter, col_type, type, col_description, descriptions[type].c_str(), col_sound, FALSE,
                           col_notify, FALSE, col_file, "", -1);
        // Leaves the last row selected.
        gtk_tree_selection_select_iter(selection, &iter);
        // Puts the empty file among the entry's texts; once it is there this changes nothing.
        combo->offer("");
    }
}

bool sounds_view_t::impl::parse(const std::string& item, parsed_item_t& parsed) {
    sound_item_t read;
    if (!parse_sound_item(item, read)) {
        PEL_LOG(LOG_WARNING, "invalid item " << item);
        return false;
    }
    parsed.type = read.type;
    parsed.sound = read.sound;
    parsed.notify = read.notify;
    parsed.file = read.file;
    return true;
}

// Skips empty and unparsable items, so the map holds only the kinds named by valid items. When a
// type appears twice, the later item sets the pop-up flag and replaces the file only if its sound
// is on.
void sounds_view_t::impl::rebuild_map(const std::vector<std::string>& items) {
    sounds_map.clear();
    for (const std::string& item : items) {
        parsed_item_t parsed;
        if (item.empty() || !parse(item, parsed))
            continue;
        std::pair<std::string, bool>& entry = sounds_map[notify::notify_type(parsed.type)];
        // With its sound off a kind keeps an empty file in the map, even when its item names one.
        if (parsed.sound)
            entry.first = parsed.file;
        entry.second = parsed.notify;
    }
}

bool sounds_view_t::impl::selected(GtkTreeIter* iter) const {
    return gtk_tree_selection_get_selected(gtk_tree_view_get_selection(tree_), nullptr, iter);
}

void sounds_view_t::impl::show_selected_file() {
    GtkTreeIter iter;
    if (!selected(&iter))
        return;
    gchar* file = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(store_), &iter, col_file, &file, -1);
    show_file(file ? file : "", true);
    // gtk_tree_model_get hands out a copy of the string, which is freed here.
    g_free(file);
}

void sounds_view_t::impl::show_file(const std::string& file, bool block) {
    // Blocked when showing a row's own file, so it is not written back into the row and
    // on_file_changed does not fire; on_open passes false so that a chosen file does both.
    if (block)
        g_signal_handler_block(combo->widget(), combo_handler);
    combo->show(file);
    if (block)
        g_signal_handler_unblock(combo->widget(), combo_handler);
}

// The cell gives its row as a path string; an unknown path changes nothing.
void sounds_view_t::impl::toggle_row(const gchar* path, int column) {
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(store_), &iter, path))
        return;
    gboolean on = FALSE;
    gtk_tree_model_get(GTK_TREE_MODEL(store_), &iter, column, &on, -1);
    gtk_tree_store_set(store_, &iter, column, !on, -1);
    update_master(column);
}

// Compares each row with the first and stops at the first difference. Rows TRUE, FALSE, ... give
// mixed and some_on true (one of the two differing values is TRUE); all FALSE gives an inactive,
// consistent button; all TRUE an active one.
void sounds_view_t::impl::update_master(int column) {
    GtkTreeModel* model = GTK_TREE_MODEL(store_);
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter_first(model, &iter))
        return;
    gboolean first = FALSE;
    gtk_tree_model_get(model, &iter, column, &first, -1);
    bool mixed = false;
    bool some_on = first;
    while (gtk_tree_model_iter_next(model, &iter)) {
        gboolean on = FALSE;
        gtk_tree_model_get(model, &iter, column, &on, -1);
        if (on != first) {
            mixed = true;
            some_on = some_on || on;
            break;
        }
    }
    GtkToggleButton* button = master(column);
    // Blocked so that moving the master does not run set_all and overwrite every row.
    g_signal_handler_block(button, master_handler(column));
    gtk_toggle_button_set_active(button, some_on);
    g_signal_handler_unblock(button, master_handler(column));
    // Set after set_active, so the mixed look is not cleared by the toggled handlers.
    gtk_toggle_button_set_inconsistent(button, mixed);
}

void sounds_view_t::impl::set_all(int column, bool on) {
    GtkTreeModel* model = GTK_TREE_MODEL(store_);
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter))
        gtk_tree_store_set(store_, &iter, column, on, -1);
}

// Runs on every change of the entry, typed or picked; with no selected row only the signal fires.
void sounds_view_t::impl::on_entry_changed(GtkComboBox*, impl* self) {
    const std::string file = self->combo->text();
    GtkTreeIter iter;
    if (self->selected(&iter))
        gtk_tree_store_set(self->store_, &iter, col_file, file.c_str(), -1);
    self->on_file_changed();
}

void sounds_view_t::impl::on_play(GtkButton*, impl* self) {
    const std::string file = self->combo->text();
    // An empty text plays nothing.
    if (!file.empty())
        pel_sound_t::instance().play_file(file);
}

void sounds_view_t::impl::on_open(GtkButton*, impl* self) {
    // Not blocked: the chosen path becomes the selected row's file and fires on_file_changed.
    self->show_file(pel_gtk_choose_path(self->combo->text(), 0), false);
}

sounds_view_t::sounds_view_t(GtkTreeView* tree, GtkComboBoxEntry* file_entry, GtkToggleButton* sound_toggle,
                             GtkToggleButton* notify_toggle, GtkButton* play, GtkButton* open)
    : impl_(new impl(tree, file_entry, sound_toggle, notify_toggle)), on_file_changed(impl_->on_file_changed) {
    impl_->init_tree();
    impl_->connect(play, open);
    impl_->add_rows();
}

// Rows are read in model order, that is type order. A row with sound on, notify off, type 2 and
// file "x" gives "1:0:2:x"; the map is then rebuilt from these items.
std::vector<std::string> sounds_view_t::get() const {
    std::vector<std::string> items;
    GtkTreeModel* model = GTK_TREE_MODEL(impl_->get_store());
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        gboolean sound = FALSE;
        gboolean notify = FALSE;
        gint type = 0;
        gchar* file = nullptr;
        gtk_tree_model_get(model, &iter, col_sound, &sound, col_notify, &notify, col_type, &type, col_file, &file, -1);
        items.push_back(std::string(sound ? "1" : "0") + ":" + (notify ? "1" : "0") + ":" + std::to_string(type) + ":" +
                        (file ? file : ""));
        g_free(file);
    }
    impl_->rebuild_map(items);
    return items;
}

// Rows whose type no valid item names keep their current values.
void sounds_view_t::set(const std::vector<std::string>& items) {
    GtkTreeModel* model = GTK_TREE_MODEL(impl_->get_store());
    for (const std::string& item : items) {
        impl::parsed_item_t parsed;
        if (item.empty() || !impl::parse(item, parsed))
            continue;
        GtkTreeIter iter;
        // The rows hold the kinds in type order.
        if (parsed.type < 0 || parsed.type >= rows ||
            !gtk_tree_model_iter_nth_child(model, &iter, nullptr, parsed.type))
            continue;
        gtk_tree_store_set(impl_->get_store(), &iter, col_sound, parsed.sound, col_notify, parsed.notify, col_file,
                           parsed.file.c_str(), -1);
    }
    // The map comes from the items given, not from the rows, so untouched rows do not reach it.
    impl_->rebuild_map(items);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(impl_->get_tree());
    GtkTreeIter first;
    if (gtk_tree_model_get_iter_first(model, &first)) {
        gtk_tree_selection_select_iter(selection, &first);
        // Selecting the row that was already selected raises no change, yet
        // its file may have been replaced just now.
        impl_->show_selected_file();
    } else {
        gtk_tree_selection_unselect_all(selection);
    }
}

// A copy, as the last get or set left it.
sounds_map_t sounds_view_t::get_sounds_map() const { return impl_->sounds_map; }

GtkTreeView* sounds_view_t::get_treeview() const { return impl_->get_tree(); }

} // namespace pel
