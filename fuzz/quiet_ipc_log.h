#pragma once
// The message library logs every refused request at error level, to the
// system log unless a file is set. A target sends the library's lines to
// /dev/null while it is loaded, at debug level, so the code that builds them
// still runs on every input.
#include <syslog.h>

#include "utils/kx_log.h"

struct quiet_ipc_log_t {
    quiet_ipc_log_t() { GetIpcLog().Initialize("/dev/null", log4cxx::Level::Debug, LOG_USER, false); }
};
