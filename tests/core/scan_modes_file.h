#pragma once
// The user's scan modes written as the program keeps them, so that a test
// can offer the scanner page a mode ticking the folders it wants, and the
// user's click on a mode's row.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/vector.hpp>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "scanner/scan_mode.h"
#include "tree_rows.h"

namespace app_test {

// The per-user file of scan modes as the program writes it: the user's
// modes, each with one fixed list named like the mode.
struct chooser_file_t {
    std::vector<pel::scan_mode_t> modes;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& modes;
    }
};

inline void write_modes(const std::string& kavex_dir,
                        const std::vector<std::pair<std::string, std::vector<std::string>>>& modes) {
    chooser_file_t file;
    for (const auto& m : modes)
        file.modes.emplace_back(false, true, m.first,
                                std::vector<pel::path_list_t>{pel::path_list_t(m.first, pel::path_list_t::fixed,
                                                                               m.second.begin(), m.second.end())});
    ::mkdir(kavex_dir.c_str(), 0700);
    std::ofstream out(kavex_dir + "/.mode_chooser");
    boost::archive::text_oarchive ar(out);
    const chooser_file_t& c = file;
    ar << c;
}

inline std::vector<std::string> mode_names(GtkTreeView* modes) {
    return kavex_test::column_texts(gtk_tree_view_get_model(modes), 0);
}

// The user clicks the row of the mode.
inline void select_mode(GtkTreeView* modes, const std::string& name) {
    const std::vector<std::string> names = mode_names(modes);
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        if (names[i] != name)
            continue;
        GtkTreeIter it;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(gtk_tree_view_get_model(modes), &it, nullptr, i));
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(modes), &it);
        return;
    }
    FAIL() << "no mode " << name;
}

} // namespace app_test
