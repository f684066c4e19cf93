#pragma once
// The desktop autostart entry that starts the program hidden in the tray at
// login: "<home>/.config/autostart/kavex-pel-tray.desktop", copied from the
// packaged one.
namespace pel {

// Copies the packaged entry when the user has none; an existing entry is left
// as it is. Copy failures are logged, not thrown.
void add_autostart();
// Removes the entry when there is one; failures are logged, not thrown.
void del_autostart();

} // namespace pel
