#pragma once
#include <string>
#include <vector>

namespace pel_utils {

// The desktop's URL opener as the start of an argument vector, the URL to be
// added as its last argument: xdg-open when it is in PATH, else kfmclient in
// KDE, else gnome-open in GNOME; empty on any other desktop.
std::vector<std::string> url_opener();

// Opens the URL with the desktop's opener (xdg-open, else kfmclient in KDE,
// else gnome-open in GNOME) without waiting for it. The URL is handed over as
// one argument, never through a shell or a command line. Failures are only
// logged.
void open_url(const std::string& url);

} // namespace pel_utils
