/*
 * Wraps a shared object in a GTypeModule subclass so that GLib's type-module machinery drives its
 * loading. g_type_module_use calls module_load, which opens the library, resolves its three entry
 * points and calls the initializer with this module, so the library's types register under it.
 * module_unload calls the shutdown entry and closes the library. The host keeps the module in use
 * from construction onward, and types() asks the loaded library's list function for what it
 * registered.
 */
#include "extension_host.h"

#include <gmodule.h>

#include <cstdlib>

namespace {

typedef void (*initialize_fn)(GTypeModule*);
typedef void (*list_types_fn)(const GType**, int*);
typedef void (*shutdown_fn)();

// parent must stay the first member: the load and unload hooks cast the GTypeModule pointer
// straight to this struct.
struct TestExtensionModule {
    GTypeModule parent;
    gchar* path;
    GModule* library;
    initialize_fn initialize;
    list_types_fn list_types;
    shutdown_fn shutdown;
};

struct TestExtensionModuleClass {
    GTypeModuleClass parent_class;
};

GType test_extension_module_get_type();
G_DEFINE_TYPE(TestExtensionModule, test_extension_module, G_TYPE_TYPE_MODULE)

gboolean module_load(GTypeModule* gmodule) {
    auto* self = reinterpret_cast<TestExtensionModule*>(gmodule);
    // Lazy binding resolves functions on first call; local binding keeps the library's symbols out
    // of the global lookup used by later loads.
    self->library = g_module_open(self->path, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    if (!self->library) {
        g_printerr("cannot load %s: %s\n", self->path, g_module_error());
        return FALSE;
    }
    gpointer init = nullptr, list = nullptr, down = nullptr;
    // All three entry points are required: if any is missing, the library is closed and library is
    // reset, so the use call in the constructor fails.
    if (!g_module_symbol(self->library, "nautilus_module_initialize", &init) ||
        !g_module_symbol(self->library, "nautilus_module_list_types", &list) ||
        !g_module_symbol(self->library, "nautilus_module_shutdown", &down)) {
        g_printerr("%s lacks an entry point: %s\n", self->path, g_module_error());
        g_module_close(self->library);
        self->library = nullptr;
        return FALSE;
    }
    self->initialize = reinterpret_cast<initialize_fn>(init);
    self->list_types = reinterpret_cast<list_types_fn>(list);
    self->shutdown = reinterpret_cast<shutdown_fn>(down);
    // Reached only after all three symbols resolve, and passes this module so the library's
    // dynamic types register against it.
    self->initialize(gmodule);
    return TRUE;
}

void module_unload(GTypeModule* gmodule) {
    auto* self = reinterpret_cast<TestExtensionModule*>(gmodule);
    self->shutdown();
    g_module_close(self->library);
    self->library = nullptr;
}

void test_extension_module_class_init(TestExtensionModuleClass* klass) {
    G_TYPE_MODULE_CLASS(klass)->load = module_load;
    G_TYPE_MODULE_CLASS(klass)->unload = module_unload;
}

void test_extension_module_init(TestExtensionModule*) {}

} // namespace

extension_host_t::extension_host_t(const std::string& path) {
    auto* module = static_cast<TestExtensionModule*>(g_object_new(test_extension_module_get_type(), nullptr));
    module->path = g_strdup(path.c_str());
    module_ = G_TYPE_MODULE(module);
    g_type_module_set_name(module_, path.c_str());
    // Without a loaded module there are no types to test, so the test program stops here.
    if (!g_type_module_use(module_))
        std::abort();
    // As in the file manager: the module stays in use for the whole process.
}

extension_host_t& extension_host_t::instance(const std::string& path) {
    // A function-local static is built by the first call only; paths passed later are ignored, so
    // the module loads once per process.
    static extension_host_t host(path);
    return host;
}

std::vector<GType> extension_host_t::types() const {
    auto* module = reinterpret_cast<TestExtensionModule*>(module_);
    const GType* list = nullptr;
    int count = 0;
    // Needs the library loaded by the constructor; the returned array is not freed here, and its
    // count entries are copied into the vector.
    module->list_types(&list, &count);
    return std::vector<GType>(list, list + count);
}
