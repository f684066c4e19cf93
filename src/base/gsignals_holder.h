#pragma once
// Records the GObject signal connections an object makes and undoes them all
// when the object goes, so that no handler ever runs with the data of an
// object that no longer exists.
#include <utility>
#include <vector>

#include <glib-object.h>

namespace pel {

class gsignals_holder_t {
public:
    gsignals_holder_t() = default;
    gsignals_holder_t(const gsignals_holder_t&) = delete;
    gsignals_holder_t& operator=(const gsignals_holder_t&) = delete;
    ~gsignals_holder_t();

    // The handler's first parameter is the emitting object and its last the
    // user data; only the call through GLib fixes what it really receives, so
    // its parameter types need not match the instance type. Returns the
    // handler id, 0 when GLib refused the connection (nothing is recorded then).
    template <typename Instance, typename Handler, typename Data>
    unsigned long connect(Instance* instance, const char* signal, Handler handler, Data* data) {
        GObject* object = G_OBJECT(instance);
        const unsigned long id =
            g_signal_connect_data(object, signal, reinterpret_cast<GCallback>(handler),
                                  const_cast<void*>(static_cast<const void*>(data)), nullptr, GConnectFlags(0));
        if (id != 0)
            connections_.push_back(std::make_pair(id, static_cast<void*>(object)));
        return id;
    }

private:
    std::vector<std::pair<unsigned long, void*>> connections_;
};

} // namespace pel
