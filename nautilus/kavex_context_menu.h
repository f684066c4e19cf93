#pragma once
// The file manager's context-menu provider of the scanner: one entry that
// sends the selected files and folders to the main program.
#include <gio/gio.h>

namespace kavex_nautilus {

class kavex_context_menu_t {
public:
    // Registers the type "KavexContextMenu" in the module that loads us and
    // binds the program's text domain. Called once per module load.
    static void register_type(GTypeModule* module);
    static GType get_type();

private:
    static GType type_;
};

} // namespace kavex_nautilus
