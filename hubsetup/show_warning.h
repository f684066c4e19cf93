#pragma once
#include <string>

namespace hubsetup {

// A modal error box with one Close button over the dialog's window, under
// the window's title: `what` says in words what failed, `detail` (a reason
// as a program or the system gave it, "" for none) stands below it, made
// valid UTF-8 and cut to what fits the screen. Long text wraps, also inside
// a word. Returns when the user closes it.
void show_warning(const std::string& what, const std::string& detail = std::string());

// Closes the box being shown, if any, as its window's close would: what
// ends the dialog from outside (a signal) must not wait for a person to
// close a box first.
void close_open_box();

// `detail` as the box shows it: valid UTF-8 (anything else a "?"-like
// replacement character), without closing line breaks, at most
// `max_lines` lines and `max_chars` characters ("..." where it was cut).
std::string shown_detail(const std::string& detail, int max_lines = 12, long max_chars = 800);

} // namespace hubsetup
