#pragma once
// What the tray icon tells about the protection: the things that can be out
// of order, and the tooltip that names them.
#include <string>

namespace pel {

struct pel_tray_status_t {
    // The virus bases are recent enough.
    bool bases_ok = false;
    // The on-access monitor runs.
    bool warlin_running = false;
    // The scanning daemon is not known to be missing (it answers, or its
    // first start has not reported yet). Set from the scan gate alone.
    bool scanner_ready = true;

    bool all_ok() const;
    // One line per problem, the bases first, then the monitor and the
    // scanner; empty when all is well.
    std::string get_str() const;
};

} // namespace pel
