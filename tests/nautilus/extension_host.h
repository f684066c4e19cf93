#pragma once
// Loads an extension module as the file manager does: a GTypeModule whose
// load opens the shared object and calls its nautilus_module_initialize, so
// the module registers its types dynamically in this host.
#include <gio/gio.h>

#include <string>
#include <vector>

class extension_host_t {
public:
    // Loads the module once per process (the file manager never unloads one
    // either: dynamic types outlive their module); aborts the test program
    // when the module cannot be loaded.
    static extension_host_t& instance(const std::string& path);

    // What nautilus_module_list_types reports.
    std::vector<GType> types() const;

private:
    explicit extension_host_t(const std::string& path);

    GTypeModule* module_;
};
