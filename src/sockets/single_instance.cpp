#include "sockets/single_instance.h"

#include <syslog.h>

#include <exception>
#include <string>
#include <vector>

#include "conf/conf_opt_value.h"
#include "conf/pel_conf.h"
#include "sockets/pel_ipc.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Each request has its own connection; the running instance reads it on a
// thread of its own and answers nothing, so a short bound is enough.
const int forward_timeout_ms = 100;

} // namespace

void forward_show(const pel_conf_t& conf) {
    try {
        kavex::ipc::pel_ipc_t(conf.PelSocket, forward_timeout_ms).show();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
    }
}

void forward_scan(const pel_conf_t& conf) {
    try {
        const std::vector<std::string>& paths =
            conf.cmd_options.scan_paths.empty() ? conf.ScanPathes : conf.cmd_options.scan_paths;
        kavex::ipc::pel_ipc_t(conf.PelSocket, forward_timeout_ms).scan(conf_opt_value_t::get_string_from_vector(paths));
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
    }
}

} // namespace pel
