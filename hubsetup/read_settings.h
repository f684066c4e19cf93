#pragma once
#include <glade/glade.h>

namespace hubsetup {

// Reads the four settings through the script, one run after another, beside
// the shown window ("ServerPort", "UseEnterpriseMode", "ServerHost",
// "PublicKeyFile"), then fills the form and hands it to the user.
void read_settings(GladeXML* form);

} // namespace hubsetup
