#pragma once
// Which selected items are local files: only those can be scanned, since the
// main program reads paths, not remote places (sftp://, trash:///, a network
// share, the desktop's icons).
#include <gio/gio.h>

namespace kavex_nautilus {

// The URI to hand to the main program for `uri` (a new string), or nullptr
// when it names no local file. A "file:///" URI is given back unchanged; any
// other form GLib reads as a local path ("file://localhost/...", a scheme in
// capitals) is written again as "file:///" and the path, the form the
// program decodes.
gchar* local_file_uri(const gchar* uri);

// Whether the selection (NautilusFileInfo objects) holds a local file. Stops
// at the first one, so an ordinary selection costs one look.
bool has_local_file(GList* files);

// The URIs of the selected items, in selection order (a new array that frees
// its strings; nullptr for an item that is no file-info object). All the
// file manager's thread must do itself: its objects are its own.
GPtrArray* selected_uris(GList* files);

// Of the URIs selected_uris gave, those to hand over for the local files, in
// order (a new array that frees its strings). The other items are left out
// and said in the file manager's log, as is a file whose URI no command line
// could carry. Any thread.
GPtrArray* local_file_uris(const GPtrArray* selected);

} // namespace kavex_nautilus
