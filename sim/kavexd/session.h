#pragma once
// One client connection of the stand-in daemon, served on a thread of its own.
#include "options.h"

namespace sim {

void serve_connection(int fd, const options_t& options);

} // namespace sim
