#pragma once
// A check, in builds with assertions, that a function meant for the GTK
// thread runs on it. GTK 2 is not thread-safe: a widget touched from a worker
// thread does not fail there, it corrupts GTK's state now and then. With the
// check the first such call stops the program and names the function.
//
// Functions that touch widgets start with PEL_ASSERT_GTK_THREAD(). Worker
// threads hand their work to the GTK thread through pel::pel_io_t instead.
// Functions that wait for another program start with
// PEL_ASSERT_OFF_GTK_THREAD(): on the GTK thread the window would hang.
// A build with NDEBUG (a release build) compiles the check away.

namespace pel {

// True on the thread that iterates the default GLib main context (the thread
// holding that context right now) and on the process's main thread, which
// initialised GTK and runs its loop; widgets are also made there before the
// loop first turns.
bool on_gtk_thread();

// Writes the function's signature and the calling thread to standard error and
// aborts.
[[noreturn]] void gtk_thread_violation(const char* function);

// The same for a function that waits (for a daemon's answer, say) and so
// must not run on the GTK thread.
[[noreturn]] void gtk_thread_wait_violation(const char* function);

} // namespace pel

#ifdef NDEBUG
#define PEL_ASSERT_GTK_THREAD() ((void)0)
#define PEL_ASSERT_OFF_GTK_THREAD() ((void)0)
#else
#define PEL_ASSERT_GTK_THREAD() (::pel::on_gtk_thread() ? (void)0 : ::pel::gtk_thread_violation(__PRETTY_FUNCTION__))
#define PEL_ASSERT_OFF_GTK_THREAD() \
    (::pel::on_gtk_thread() ? ::pel::gtk_thread_wait_violation(__PRETTY_FUNCTION__) : (void)0)
#endif
