#pragma once
// The sounds page of the settings: for each kind of journal record, whether
// it shows a pop-up, whether it plays a sound and which file. It edits the
// settings' list of sound items ("sound:notify:type:file", one per kind) and
// yields the map the sound player and the pop-up read. GTK thread only.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <gtk/gtk.h>

#include "windows/sounds_map.h"

namespace pel {

class sounds_view_t {
public:
    struct impl;

    sounds_view_t(GtkTreeView* tree, GtkComboBoxEntry* file_entry, GtkToggleButton* sound_toggle,
                  GtkToggleButton* notify_toggle, GtkButton* play, GtkButton* open);

    // Nine items in type order; the map is rebuilt from them.
    std::vector<std::string> get() const;
    // Writes each item into the row of its type; the map is rebuilt from the
    // items as given (an empty list empties it); the first row is selected.
    void set(const std::vector<std::string>& items);
    // As the last get or set left it.
    sounds_map_t get_sounds_map() const;
    GtkTreeView* get_treeview() const;

private:
    boost::shared_ptr<impl> impl_;

public:
    // After every change of the file entry, typed or chosen.
    boost::signals2::signal<void()>& on_file_changed;
};

} // namespace pel
