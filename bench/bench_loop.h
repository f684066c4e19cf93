#pragma once
// The clock of the window benchmarks, and their turns of the GTK main loop
// until something holds.
#include <chrono>
#include <functional>

#include <gtk/gtk.h>

namespace bench {

typedef std::chrono::steady_clock clock_type;

inline double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Turns the loop until `done` holds; false after `limit_s` seconds without.
inline bool run_until(const std::function<bool()>& done, double limit_s = 600) {
    const clock_type::time_point start = clock_type::now();
    while (!done()) {
        if (seconds_since(start) > limit_s)
            return false;
        gtk_main_iteration_do(TRUE);
    }
    return true;
}

// Turns the loop until everything of a higher priority than G_PRIORITY_LOW
// (jobs, redraws, the lists' own idle work) has run.
inline void run_until_idle() {
    bool idle = false;
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return FALSE;
        },
        &idle, nullptr);
    run_until([&] { return idle; });
}

} // namespace bench
