#include "base/kept_chooser.h"

#include <algorithm>
#include <map>
#include <vector>

namespace pel_utils {

namespace {

// Several of a kind only while a question is asked over another of the same
// kind.
std::map<std::string, std::vector<GtkWidget*>>& kept() {
    static std::map<std::string, std::vector<GtkWidget*>> choosers;
    return choosers;
}

// A chooser destroyed all the same (by whoever holds it) is forgotten.
void forget(GtkWidget* chooser, gpointer) {
    for (auto& kind : kept()) {
        std::vector<GtkWidget*>& choosers = kind.second;
        choosers.erase(std::remove(choosers.begin(), choosers.end(), chooser), choosers.end());
    }
}

} // namespace

GtkWidget* kept_chooser(const std::string& kind, const std::function<GtkWidget*()>& make) {
    std::vector<GtkWidget*>& choosers = kept()[kind];
    for (GtkWidget* chooser : choosers)
        if (!gtk_widget_get_visible(chooser))
            return chooser;
    GtkWidget* chooser = make();
    g_signal_connect(chooser, "destroy", G_CALLBACK(forget), nullptr);
    choosers.push_back(chooser);
    return chooser;
}

} // namespace pel_utils
