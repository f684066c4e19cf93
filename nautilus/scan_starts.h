#pragma once
// The starts of the main program for one pick of the scan entry, made on a
// thread of the module's own: the file manager's thread only hands the
// selected URIs over and goes back to its window.
#include <gio/gio.h>

namespace kavex_nautilus {

class scan_starts_t {
public:
    // Takes `uris` (selected_uris' array) and returns at once. The thread
    // keeps the local files among them (local_file_uris) and runs
    // "setsid <program> --scan uri..." for them, each URI an argument of its
    // own, so that no character of a file name can change the command.
    //
    // A selection too large for one command line goes in several starts, as
    // many as this system's limits need (argv_budget.h), each with
    // "--part=ID:N:M:F" before its files: part N of the M parts of one scan
    // request of F files, ID a random word that only this pick's starts
    // carry. The program scans the parts as one request once it has them
    // all, whichever start became the program and in whatever order the
    // others hand their files to it; F lets it say how many files did not
    // reach it when a start never hands its part over. The largest part goes first: should the system refuse it
    // (E2BIG: its limit is lower than the one measured), nothing has started
    // yet and the parts are planned again, smaller.
    //
    // Nothing of the selection stays with the file manager; the module is
    // never unloaded (it is linked so), and a file manager that quits waits,
    // for a few seconds at most, until the starts of a pick are made.
    //
    // The menu has no place to show a failure: a start that cannot be made,
    // and one that ends with another status than 0, are said in the file
    // manager's log, with the number of files they carried. (The program
    // says in a box of its own a path it cannot scan.)
    static void begin(GPtrArray* uris);
};

} // namespace kavex_nautilus
