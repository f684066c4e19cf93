#pragma once
// Starts the main program with a scan of the files selected in the file
// manager.
#include <gio/gio.h>

namespace kavex_nautilus {

class scan_command_t {
public:
    // files: the NautilusFileInfo objects of the selection. Runs
    // "setsid <program> --scan uri..." without waiting, each URI its own
    // argument, so that no character of a file name can change the command.
    // Nothing runs when no entry has a URI; a failure to start is silent, as
    // the menu has no place to show it.
    static void start(GList* files);
};

} // namespace kavex_nautilus
