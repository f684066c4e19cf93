#include "scan_command.h"

#include <cstring>

#include "argv_budget.h"
#include "install_paths.h"
#include "local_files.h"

namespace kavex_nautilus {

namespace {

// The arguments before the files. setsid puts the program in a session of
// its own, so that it outlives the file manager and is not stopped with it.
const gchar* const* fixed_arguments() {
    static const gchar* const arguments[] = {"setsid", program_path(), "--scan", nullptr};
    return arguments;
}

// A start that handed its files over ends with 0; so does the program it
// became, when it is quit. Any other end is said, with the pid that the
// program's own log names it by.
void start_ended(GPid pid, gint status, gpointer files) {
    GError* error = nullptr;
    if (!g_spawn_check_wait_status(status, &error)) {
        g_warning("%s (pid %d), started to scan %u files, ended: %s", program_path(), static_cast<int>(pid),
                  GPOINTER_TO_UINT(files), error->message);
        g_error_free(error);
    }
    g_spawn_close_pid(pid);
}

// Starts the program for uris[from, from + count). Should the system's limit
// be lower than the one measured (E2BIG), the files go in two halves, down to
// one file a start.
void start_part(const GPtrArray* uris, guint from, guint count) {
    GPtrArray* argv = g_ptr_array_sized_new(count + 4);
    for (const gchar* const* a = fixed_arguments(); *a; ++a)
        g_ptr_array_add(argv, const_cast<gchar*>(*a));
    for (guint i = 0; i < count; ++i)
        g_ptr_array_add(argv, g_ptr_array_index(uris, from + i));
    g_ptr_array_add(argv, nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    // The child is reaped by its watch, which also tells how it ended.
    const gboolean started = g_spawn_async(nullptr, reinterpret_cast<gchar**>(argv->pdata), nullptr,
                                           static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                           nullptr, nullptr, &pid, &error);
    g_ptr_array_free(argv, TRUE);
    if (started) {
        g_child_watch_add(pid, start_ended, GUINT_TO_POINTER(count));
        return;
    }
    if (count > 1 && g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_TOO_BIG)) {
        g_error_free(error);
        start_part(uris, from, count / 2);
        start_part(uris, from + count / 2, count - count / 2);
        return;
    }
    g_warning("cannot start %s to scan %u files: %s", program_path(), count, error->message);
    g_error_free(error);
}

} // namespace

void scan_command_t::start(GList* files) {
    GPtrArray* uris = local_file_uris(files);
    const gsize room = argv_budget_t::measure(fixed_arguments()).bytes();
    guint from = 0;
    gsize used = 0;
    for (guint i = 0; i < uris->len; ++i) {
        const gsize cost = argv_budget_t::cost(std::strlen(static_cast<const gchar*>(g_ptr_array_index(uris, i))));
        if (i > from && used + cost > room) {
            start_part(uris, from, i - from);
            from = i;
            used = 0;
        }
        used += cost;
    }
    if (uris->len > from)
        start_part(uris, from, uris->len - from);
    g_ptr_array_unref(uris);
}

} // namespace kavex_nautilus
