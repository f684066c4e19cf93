#pragma once
// The server's public key file. The chooser holds it, but shows a file only
// while it exists ("(None)" otherwise), and OK sends whatever it holds: a key
// file that is gone is therefore named beside it as missing, and Clear takes
// any key file away. A key file that could not be read at start is said to
// be unknown there until the person chooses one or clears it. GTK thread
// only.
#include <string>

namespace hubsetup {

// Connects the chooser and the Clear button; the view follows the chooser.
void watch_key_file();

// Puts the key file read at start in the chooser ("" for none), which opens
// at the nearest folder still there, or at home.
void set_key_file(const std::string& path);

// The key file could not be read at start: the chooser holds none, opens at
// home, and the key file stays unknown until the person chooses a file or
// presses Clear.
void set_key_file_unread();

// False while the key file is unknown: OK must not send "none" for it.
bool key_file_known();

// What OK sends: the chooser's file, "" when it holds none.
std::string key_file();

} // namespace hubsetup
