/*
 * Describes each component window by a glade file in the installation's documentation directory,
 * the window to take from it, a name and a flag; each accessor builds its object once, on its
 * first call, and returns that same object afterwards.
 */
#include "core/resources.h"

#include "base/values.h"

namespace pel {
namespace resources {

namespace {
component_resources_t make(const char* file, const char* window, const char* name, bool embedded) {
    // For "journal_window.glade" the path is kavex_bin_dir() followed by
    // "/doc/kavex-pel/journal_window.glade".
    const std::string path = values::kavex_bin_dir() + "/doc/kavex-pel/" + file;
    return component_resources_t(path.c_str(), window, name, embedded);
}
} // namespace

const component_resources_t& journal() {
    static const component_resources_t r = make("journal_window.glade", "window1", "Journal", false);
    return r;
}

const component_resources_t& quarantine() {
    static const component_resources_t r = make("quarantine_window.glade", "window1", "Quarantine", true);
    return r;
}

const component_resources_t& scanner_panel() {
    static const component_resources_t r = make("scanner_window2.glade", "window1", "Scanner Panel", true);
    return r;
}

const component_resources_t& results() {
    static const component_resources_t r = make("results_window.glade", "window1", "Results", true);
    return r;
}

const component_resources_t& settings() {
    static const component_resources_t r = make("settings_window2.glade", "window1", "Settings", false);
    return r;
}

const component_resources_t& image() {
    // Unlike the other five, the window taken from this file is "image_window", not "window1".
    static const component_resources_t r = make("image_window.glade", "image_window", "Image", true);
    return r;
}

} // namespace resources
} // namespace pel
