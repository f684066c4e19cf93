#pragma once
// Keeps a GTK program alive when a window of another program vanishes while
// GTK looks through it for the window under the pointer (x_error_filter.cpp
// says how that comes).

namespace pel {

// Puts the program's X error handler in front of GDK's: a pointer query about
// a window that no longer exists passes, every other error goes to GDK's
// handler as before. Right after GTK's initialisation (which tells an
// untrusted connection by that very error), on the GTK thread; a second call
// changes nothing. False, and GDK's handler left alone, when GTK does not
// call the program's own XQueryPointer: the error passing alone would leave
// GTK asking about the vanished window forever.
bool install_x_error_filter();

} // namespace pel
