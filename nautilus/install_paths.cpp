#include "install_paths.h"

// The build passes the staging root to this module alone; an installed
// module has none.
#ifndef KAVEX_STAGING_ROOT
#define KAVEX_STAGING_ROOT ""
#endif

namespace kavex_nautilus {

const gchar* program_path() { return KAVEX_STAGING_ROOT "/opt/kavex/kavex-pel"; }
const gchar* icon_path() { return KAVEX_STAGING_ROOT "/opt/kavex/doc/kavex-pel/32.png"; }
const gchar* locale_dir() { return KAVEX_STAGING_ROOT "/opt/kavex/doc/locale"; }

} // namespace kavex_nautilus
