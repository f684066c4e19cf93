#pragma once
// The scan-target tree's state behind the multi_dir_tree_t handle, and its
// per-user file: a text archive of the added paths.
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <gtk/gtk.h>

#include "base/gsignals_holder.h"
#include "base/path_selector.h"
#include "scanner/added_paths_reader.h"
#include "scanner/dir_tree.h"
#include "scanner/multi_dir_tree.h"
#include "journal/restored.h"

namespace pel {

struct multi_dir_tree_t::impl {
    impl(GtkTreeView* view, pel_conf_t& conf);
    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;

    void add_pathes();
    void read_file();
    void add_path(const std::string& path);
    void remove_selected();
    void add_new_selected_pathes(const path_selector_templ<std::vector>& selector);
    void store();
    void init_drag_drop();

    static gboolean drag_motion_cb(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, impl*);
    static gboolean drag_drop_cb(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, impl*);
    static void drag_data_received_cb(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                      guint time, impl* self);

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        ar << added;
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        // Each stored path is added as it is read.
        added_paths_reader_t reader([this](const std::string& path) { add_path(path); });
        ar >> reader;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    dir_tree_t::changed_signal_t changed;
    dir_tree_t::popup_signal_t popup_requested;
    GtkTreeView* view;
    boost::shared_ptr<dir_tree_t> tree;
    // In the order added; a path may be there more than once.
    std::vector<std::string> added;
    restored_t<impl> file;
    // While the file is read, the adds it makes must not write it.
    bool reading = false;
    boost::signals2::scoped_connection changed_forward;
    boost::signals2::scoped_connection popup_forward;
    // Last, so that the GTK handlers are gone before anything they use.
    gsignals_holder_t signals;
};

} // namespace pel

BOOST_CLASS_VERSION(pel::multi_dir_tree_t::impl, 0)
