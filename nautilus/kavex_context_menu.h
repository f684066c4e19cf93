#pragma once
// The file manager's context-menu provider of the scanner: one entry that
// sends the selected files and folders to the main program.
#include <gio/gio.h>

namespace kavex_nautilus {

// Registers the type "KavexContextMenu" in the module that loads us and
// binds the program's text domain. Called once per module load.
void kavex_context_menu_register_type(GTypeModule* module);
GType kavex_context_menu_get_type();

} // namespace kavex_nautilus
