#pragma once
#include <string>

namespace pel_env {

// Opens the URL with the desktop's opener without waiting for it; the URL is
// one argument of its own. The dialog runs as root, and a web browser must
// not: when root was reached through pkexec or sudo the opener runs as the
// user who asked (PKEXEC_UID, SUDO_UID), otherwise the page's path is shown
// instead. An unknown desktop is told in a warning box.
void open_url(const std::string& url);

} // namespace pel_env
