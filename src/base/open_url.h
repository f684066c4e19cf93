#pragma once
#include <string>

namespace pel_utils {

// Opens the URL with the desktop's opener (xdg-open, else kfmclient in KDE,
// else gnome-open in GNOME) without waiting for it. The URL is handed over as
// one argument, never through a shell or a command line. Failures are only
// logged.
void open_url(const std::string& url);

} // namespace pel_utils
