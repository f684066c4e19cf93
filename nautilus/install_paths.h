#pragma once
// Where the module finds the installed suite: the main program, the menu
// icon and the message catalogues. A staging root, when the build has one,
// stands in front of "/opt/kavex".
#include <glib.h>

namespace kavex_nautilus {

// Each is a constant string owned by the module.
const gchar* program_path();
const gchar* icon_path();
const gchar* locale_dir();

} // namespace kavex_nautilus
