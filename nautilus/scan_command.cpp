/*
 * Copies the selection's URIs and hands them to the scan-start thread.
 */
#include "scan_command.h"

#include "local_files.h"
#include "scan_starts.h"

namespace kavex_nautilus {

void scan_command_t::start(GList* files) { scan_starts_t::begin(selected_uris(files)); }

} // namespace kavex_nautilus
