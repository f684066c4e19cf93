#pragma once
// Starts the main program with a scan of the files selected in the file
// manager.
#include <gio/gio.h>

namespace kavex_nautilus {

class scan_command_t {
public:
    // files: the NautilusFileInfo objects of the selection. Runs
    // "setsid <program> --scan uri..." without waiting, for the local files
    // among them (local_files.h), each URI an argument of its own, so that no
    // character of a file name can change the command.
    //
    // A selection too large for one command line goes in several starts, as
    // many as this system's limits need (argv_budget.h), all at once, in
    // selection order: the one that finds the program not running becomes it,
    // and every other hands its files to the running program, waiting for it
    // to listen. Nothing of the selection is kept here once they are started,
    // so the file manager may quit at once.
    //
    // The menu has no place to show a failure: a start that cannot be made,
    // and one that ends with another status than 0, are said in the file
    // manager's log, with the number of files they carried. (The program
    // says in a box of its own a path it cannot scan.)
    static void start(GList* files);
};

} // namespace kavex_nautilus
