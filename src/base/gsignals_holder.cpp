#include "base/gsignals_holder.h"

namespace pel {

gsignals_holder_t::~gsignals_holder_t() {
    for (const auto& c : connections_)
        g_signal_handler_disconnect(c.second, c.first);
}

} // namespace pel
