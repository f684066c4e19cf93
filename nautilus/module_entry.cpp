// The three entry points the file manager looks up in an extension module.
// Everything else in the module is hidden (see exports.map).
#include <gio/gio.h>

extern "C" {
#include <nautilus-extension.h>
}

#include "kavex_context_menu.h"

namespace {
GType types[1];
}

extern "C" {

G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule* module) {
    kavex_nautilus::kavex_context_menu_register_type(module);
}

G_MODULE_EXPORT void nautilus_module_list_types(const GType** list, int* count) {
    types[0] = kavex_nautilus::kavex_context_menu_get_type();
    *list = types;
    *count = 1;
}

G_MODULE_EXPORT void nautilus_module_shutdown(void) {}

} // extern "C"
