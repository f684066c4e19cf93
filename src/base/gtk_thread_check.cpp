#include "base/gtk_thread_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <glib.h>

namespace pel {

bool on_gtk_thread() {
    // The main thread's id is the process id; a child forked from any thread
    // starts as its own main thread.
    return gettid() == getpid() || g_main_context_is_owner(g_main_context_default());
}

void gtk_thread_violation(const char* function) {
    std::fprintf(stderr, "%s called outside the GTK thread (thread %ld); post it through pel_io_t\n", function,
                 static_cast<long>(gettid()));
    std::abort();
}

void gtk_thread_wait_violation(const char* function) {
    std::fprintf(stderr, "%s waits on the GTK thread; run it on a thread of its own and post the outcome\n", function);
    std::abort();
}

} // namespace pel
