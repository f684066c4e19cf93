#include "local_files.h"

#include <cstring>

extern "C" {
#include <nautilus-extension.h>
}

#include "argv_budget.h"

namespace kavex_nautilus {

namespace {

// The hand-over URI of one selected item, or nullptr.
gchar* local_uri_of(gpointer item) {
    // An entry that is no file-info object counts as not local.
    if (!NAUTILUS_IS_FILE_INFO(item))
        return nullptr;
    gchar* uri = nautilus_file_info_get_uri(NAUTILUS_FILE_INFO(item));
    gchar* local = local_file_uri(uri);
    g_free(uri);
    return local;
}

} // namespace

gchar* local_file_uri(const gchar* uri) {
    if (!uri)
        return nullptr;
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri, &host, nullptr);
    gchar* out = nullptr;
    if (path && (!host || g_ascii_strcasecmp(host, "localhost") == 0))
        out = g_str_has_prefix(uri, "file:///") ? g_strdup(uri) : g_filename_to_uri(path, nullptr, nullptr);
    g_free(path);
    g_free(host);
    return out;
}

bool has_local_file(GList* files) {
    for (GList* l = files; l; l = l->next) {
        gchar* local = local_uri_of(l->data);
        const bool found = local != nullptr;
        g_free(local);
        if (found)
            return true;
    }
    return false;
}

GPtrArray* selected_uris(GList* files) {
    GPtrArray* uris = g_ptr_array_new_with_free_func(g_free);
    for (GList* l = files; l; l = l->next)
        g_ptr_array_add(uris, NAUTILUS_IS_FILE_INFO(l->data) ? nautilus_file_info_get_uri(NAUTILUS_FILE_INFO(l->data))
                                                             : nullptr);
    return uris;
}

GPtrArray* local_file_uris(const GPtrArray* selected) {
    GPtrArray* uris = g_ptr_array_new_with_free_func(g_free);
    guint others = 0;
    for (guint i = 0; i < selected->len; ++i) {
        gchar* local = local_file_uri(static_cast<const gchar*>(g_ptr_array_index(selected, i)));
        if (!local) {
            ++others;
        } else if (!argv_budget_t::fits_one(std::strlen(local))) {
            g_warning("not scanned, its name is too long for a command line: %.200s...", local);
            g_free(local);
        } else {
            g_ptr_array_add(uris, local);
        }
    }
    if (others)
        g_message("not scanned: %u of the %u selected items, which are no local files", others, selected->len);
    return uris;
}

} // namespace kavex_nautilus
