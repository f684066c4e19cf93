#pragma once
#include <glade/glade.h>

namespace hubsetup {

// Reads the four settings through the script, one run after another, beside
// the shown window ("ServerPort", "UseEnterpriseMode", "ServerHost",
// "PublicKeyFile"), then fills the form and hands it to the user, the
// keyboard on its first control. A setting that could not be read is shown
// as unknown, and OK refuses it until the person gives it.
void read_settings(GladeXML* form);

} // namespace hubsetup
