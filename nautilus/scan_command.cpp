#include "scan_command.h"

extern "C" {
#include <nautilus-extension.h>
}

#include "install_paths.h"

namespace kavex_nautilus {

void scan_command_t::start(GList* files) {
    GPtrArray* argv = g_ptr_array_new_with_free_func(g_free);
    // setsid puts the program in a session of its own, so that it outlives
    // the file manager and is not stopped with it.
    g_ptr_array_add(argv, g_strdup("setsid"));
    g_ptr_array_add(argv, g_strdup(program_path()));
    g_ptr_array_add(argv, g_strdup("--scan"));
    const guint fixed = argv->len;

    for (GList* l = files; l; l = l->next) {
        if (!l->data)
            continue;
        gchar* uri = nautilus_file_info_get_uri(NAUTILUS_FILE_INFO(l->data));
        if (uri && *uri)
            g_ptr_array_add(argv, uri);
        else
            g_free(uri);
    }

    if (argv->len > fixed) {
        g_ptr_array_add(argv, nullptr);
        // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through
        // an intermediate child, so no zombie is left in the file manager.
        g_spawn_async(nullptr, reinterpret_cast<gchar**>(argv->pdata), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      nullptr, nullptr);
    }
    g_ptr_array_unref(argv);
}

} // namespace kavex_nautilus
