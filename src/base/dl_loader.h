#pragma once
// Owner of a dlopen handle with a typed symbol binder, so that library
// functions are called through typed pointers without linking the library.
// Functions bound through a loader must not be called after it is gone.
#include <stdexcept>

#include <dlfcn.h>

namespace pel {

class dl_loader_t {
public:
    // A null path opens the running program with every library it has
    // loaded. Throws std::logic_error with the dlerror() text.
    dl_loader_t(const char* path, int flags);
    dl_loader_t(const dl_loader_t&) = delete;
    dl_loader_t& operator=(const dl_loader_t&) = delete;
    ~dl_loader_t();

    // Stores the symbol into *function; when the library lacks it, *function
    // is null and std::logic_error carries the dlerror() text.
    template <typename F>
    void bind(F* function, const char* name) {
        dlerror();
        void* symbol = dlsym(handle_, name);
        *function = reinterpret_cast<F>(symbol);
        if (!symbol)
            throw std::logic_error(last_error());
    }

private:
    static const char* last_error();

    void* handle_;
};

} // namespace pel
