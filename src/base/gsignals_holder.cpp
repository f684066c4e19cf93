#include "base/gsignals_holder.h"

namespace pel {

gsignals_holder_t::~gsignals_holder_t() {
    for (const auto& c : connections_)
        // A widget destroyed meanwhile (a window the user closed) lost its
        // handlers with it; whoever holds it keeps it a valid object.
        if (g_signal_handler_is_connected(c.second, c.first))
            g_signal_handler_disconnect(c.second, c.first);
}

} // namespace pel
