#pragma once
// Drives the default GLib main context from a test.
#include <glib.h>

#include <functional>

namespace kavex_test {

// Iterates the default main context until `done` holds. A short tick wakes
// the loop so the condition is looked at even when nothing else happens; the
// bound only turns a hang into a failed test and is no statement about speed.
inline bool run_until(const std::function<bool()>& done, int give_up_seconds = 120) {
    const gint64 end = g_get_monotonic_time() + gint64(give_up_seconds) * G_USEC_PER_SEC;
    const guint tick = g_timeout_add(
        5, [](gpointer) -> gboolean { return TRUE; }, nullptr);
    bool ok;
    while (!(ok = done()) && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return ok;
}

// Runs the loop until a plain GLib time-out of `ms` has fired: whatever a
// timer of a shorter period was going to do has happened by then.
inline bool run_past(guint ms) {
    bool passed = false;
    g_timeout_add(
        ms,
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return FALSE;
        },
        &passed);
    return run_until([&] { return passed; });
}

// Turns the loop until an idle call of the lowest priority has run: all that
// was ready before it (jobs, calls made at the end of a turn, redraws) has
// run too.
inline bool run_until_idle() {
    bool idle = false;
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return FALSE;
        },
        &idle, nullptr);
    return run_until([&] { return idle; });
}

// A few passes over whatever is ready now, without waiting.
inline void run_pending(int passes = 50) {
    for (int i = 0; i < passes; ++i)
        g_main_context_iteration(nullptr, FALSE);
}

} // namespace kavex_test
