#pragma once
// The description of one component window: its form file, the name of its
// top-level window in that file, the name the program keeps it under, and
// whether its content is shown inside the main window.
#include <string>

namespace pel {

struct component_resources_t {
    component_resources_t(const char* form_path, const char* window_name, const std::string& name, bool embedded)
        : form_path(form_path), window_name(window_name), name(name), embedded(embedded) {}

    std::string form_path;
    std::string window_name;
    std::string name;
    bool embedded;
};

} // namespace pel
