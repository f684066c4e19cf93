#include "sockets/single_instance.h"

#include <syslog.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "base/staged_wait.h"
#include "base/values.h"
#include "conf/conf_opt_value.h"
#include "conf/pel_conf.h"
#include "sockets/pel_ipc.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Each request has its own connection; the running instance reads it on a
// thread of its own and answers nothing, so a short bound is enough.
const int forward_timeout_ms = 100;

// Ample for a start-up on a loaded desktop (a double click on a menu item
// starts two at once, each slowing the other); a person who asked for a scan
// still gets it. The tests of an instance that never listens shorten it.
const unsigned int starting_instance_wait_ms = 30000;
// Between tries: a failed try costs little (no file at the socket's path, or
// a refused connection), and the request goes over soon after the socket
// opens.
const std::chrono::milliseconds retry_period(50);

const std::string local_prefix = "local:";

// The configured command socket; the packaged one when the settings name
// none a client can reach: they could not be read, or a hand edit left
// something that is no local address.
std::string command_socket(const pel_conf_t& conf) {
    const std::string& configured = conf.PelSocket;
    if (configured.size() > local_prefix.size() && configured.compare(0, local_prefix.size(), local_prefix) == 0)
        return configured;
    return local_prefix + values::pel_socket();
}

void send_show(const pel_conf_t& conf) { kavex::ipc::pel_ipc_t(command_socket(conf), forward_timeout_ms).show(); }

} // namespace

void forward_show(const pel_conf_t& conf) {
    try {
        send_show(conf);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
    }
}

void forward_scan(const pel_conf_t& conf) {
    try {
        const std::vector<std::string>& paths =
            conf.cmd_options.scan_paths.empty() ? conf.ScanPathes : conf.cmd_options.scan_paths;
        kavex::ipc::pel_ipc_t(command_socket(conf), forward_timeout_ms)
            .scan(conf_opt_value_t::get_string_from_vector(paths));
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
    }
}

bool forward_request(const pel_conf_t& conf, const std::function<bool()>& take_over) {
    const auto until =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(staged_wait_ms("KAVEX_TEST_INSTANCE_WAIT_MS", starting_instance_wait_ms));
    for (;;) {
        try {
            // "show" is harmless twice, should a try that failed late have
            // reached the instance all the same.
            send_show(conf);
            break;
        } catch (const std::exception& e) {
            if (std::chrono::steady_clock::now() >= until) {
                PEL_LOG(LOG_ERR, e.what());
                break;
            }
        }
        if (take_over())
            return false;
        std::this_thread::sleep_for(retry_period);
    }
    if (conf.cmd_options.scan)
        forward_scan(conf);
    return true;
}

} // namespace pel
