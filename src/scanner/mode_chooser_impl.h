#pragma once
// The mode list's state behind the mode_chooser_t handle, and its per-user
// file: a text archive of the user's modes in row order.
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>
#include <gtk/gtk.h>

#include "base/gsignals_holder.h"
#include "base/pel_tree_if.h"
#include "scanner/added_paths_reader.h"
#include "scanner/mode_chooser.h"
#include "scanner/path_selecting_rules.h"
#include "scanner/scan_mode.h"
#include "journal/restored.h"

namespace pel {

struct mode_chooser_t::impl : pel_tree_if {
    enum { col_name = 0, col_mode = 1 };

    explicit impl(GtkTreeView* view);
    ~impl() override;

    void init_tree() override;
    void add_modes();
    void read_file();
    void store();

    void add_mode(scan_mode_t::ptr_t mode);
    void remove_mode(scan_mode_t::ptr_t mode);
    scan_mode_t::ptr_t selected() const;
    void switch_to(scan_mode_t::ptr_t mode);
    void change_current(const std::vector<std::string>& paths);

    scan_mode_t* mode_at(GtkTreeIter* iter) const;
    std::vector<GtkTreeIter> all_iters() const;
    // The mode's targets; with its exclusions when `with_excluded` is set.
    path_selecting_rules_t rules_of(scan_mode_t& mode, bool with_excluded) const;
    void selection_changed();
    void on_edited(const gchar* path, const gchar* text);

    static void selection_changed_cb(GtkTreeSelection*, impl* self);
    static void edited_cb(GtkCellRendererText*, const gchar* path, const gchar* text, impl* self);
    static void name_data_cb(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter,
                             gpointer);

    // Only the user's modes; a built-in mode is made by the program.
    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        std::vector<scan_mode_t> own;
        for (const scan_mode_t::ptr_t& mode : modes)
            if (!mode->is_const())
                own.push_back(*mode);
        ar << own;
    }
    // Each mode is added as it is read, so a damaged file keeps the modes
    // before the damage.
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        vector_items_reader_t<scan_mode_t> reader([this](const scan_mode_t& read) {
            add_mode(new scan_mode_t(read.is_const(), read.is_editable(), read.name(), read.path_lists_const()));
        });
        ar >> reader;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    mode_changed_signal_t mode_changed;
    // In row order.
    std::vector<scan_mode_t::ptr_t> modes;
    restored_t<impl> file;
    GtkCellRenderer* name_renderer = nullptr;
    // Set while mode_changed is raised from a selection: the ticks this
    // causes are the mode's own and must not be taken back into a mode.
    bool in_emission = false;
    // Last, so that the GTK handlers are gone before anything they use.
    gsignals_holder_t signals;
};

} // namespace pel

BOOST_CLASS_VERSION(pel::mode_chooser_t::impl, 0)
