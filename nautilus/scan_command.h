#pragma once
// Starts the main program with a scan of the files selected in the file
// manager.
#include <gio/gio.h>

namespace kavex_nautilus {

class scan_command_t {
public:
    // files: the NautilusFileInfo objects of the selection. Reads their URIs
    // and leaves the starts to a thread of the module's own (scan_starts.h),
    // so that the file manager's thread is back at its window at once,
    // however large the selection.
    static void start(GList* files);
};

} // namespace kavex_nautilus
