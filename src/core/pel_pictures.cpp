#include "core/pel_pictures.h"

#include <string>

#include "base/values.h"
#include "log/pel_log.h"

namespace pel_pictures {

namespace {

// A picture that cannot be read stays null; every use says so in the log.
GdkPixbuf* loaded(GdkPixbuf* pixbuf, const char* name) {
    if (!pixbuf)
        PEL_LOG(LOG_ERR, name << " not found");
    return pixbuf;
}

GdkPixbuf* load(const char* name) {
    const std::string path = pel::values::kavex_bin_dir() + "/doc/kavex-pel/" + name;
    return gdk_pixbuf_new_from_file(path.c_str(), nullptr);
}

} // namespace

GdkPixbuf* password_icon() {
    static GdkPixbuf* const pixbuf = load("32.png");
    return loaded(pixbuf, "32.png");
}

} // namespace pel_pictures
