#pragma once
// The packaged icons, each read from "/opt/kavex/doc/kavex-pel" on first use
// and kept for the life of the process.
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace pel_pictures {

// "32.png", shown by the text-entry dialog; null when it cannot be read.
GdkPixbuf* password_icon();

} // namespace pel_pictures
