/*
 * Ties a dlopen handle to the object's lifetime, throwing dlerror()'s text when opening fails.
 */
#include "base/dl_loader.h"

namespace pel {

dl_loader_t::dl_loader_t(const char* path, int flags) : handle_(dlopen(path, flags)) {
    if (!handle_)
        throw std::logic_error(last_error());
}

dl_loader_t::~dl_loader_t() {
    if (handle_)
        dlclose(handle_);
}

const char* dl_loader_t::last_error() {
    const char* text = dlerror();
    // dlerror() gives null when no error is pending.
    return text ? text : "unknown dynamic loader error";
}

} // namespace pel
