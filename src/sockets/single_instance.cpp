#include "sockets/single_instance.h"

#include <syslog.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "base/staged_wait.h"
#include "base/values.h"
#include "conf/conf_opt_value.h"
#include "conf/pel_conf.h"
#include "sockets/ipc_command.h"
#include "sockets/pel_ipc.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Each request has its own connection; the running instance reads it on a
// thread of its own and answers nothing, so a short bound is enough for
// "show".
const int forward_timeout_ms = 100;
// The instance refuses a larger command; the margin is the command's own
// words and numbers around the paths.
const std::size_t scan_piece_bytes = kavex::ipc::max_command_bytes - 4096;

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

unsigned int instance_wait_ms() { return staged_wait_ms("KAVEX_TEST_INSTANCE_WAIT_MS", starting_instance_wait_ms); }

std::chrono::steady_clock::time_point instance_wait_end() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(instance_wait_ms());
}

// The paths as list values (the encoding "scan" carries) of at most
// scan_piece_bytes each, in order; one empty value for no paths.
std::vector<std::string> scan_pieces(const std::vector<std::string>& paths) {
    std::vector<std::string> pieces;
    std::vector<std::string> piece;
    std::size_t bytes = 0;
    for (const std::string& path : paths) {
        // The item as the list writes it, and the comma before the next.
        const std::size_t item = conf_opt_value_t::get_string_from_vector({path}).size() + 1;
        if (!piece.empty() && bytes + item > scan_piece_bytes) {
            pieces.push_back(conf_opt_value_t::get_string_from_vector(piece));
            piece.clear();
            bytes = 0;
        }
        piece.push_back(path);
        bytes += item;
    }
    if (!piece.empty() || pieces.empty())
        pieces.push_back(conf_opt_value_t::get_string_from_vector(piece));
    return pieces;
}

// Tried again until `until`: a try that failed has sent the instance at most
// a part of the command, which it drops. A piece of a part of a request goes
// with the part, the piece's number and the request's count of files, so
// that the instance knows when it has them all, and how many files are
// missing when one never comes.
void send_scan(const pel_conf_t& conf, const std::string& piece, const scan_part_t& part, std::size_t number,
               std::size_t count, std::chrono::steady_clock::time_point until) {
    for (;;) {
        try {
            // A scan may carry a megabyte of paths, more than the socket holds
            // until the instance reads, and goes at the instance's pace: a try
            // fails only once the instance has taken nothing of it for ten
            // times as long as a start waits for an instance to listen (five
            // minutes), never after a time in all. The starts of a large pick
            // in the file manager come at once and wait their turn (the
            // instance reads a few commands at a time, and the last start
            // waits for all before it), and on a busy machine a megabyte takes
            // many seconds to be read; neither is a failure.
            kavex::ipc::pel_ipc_t ipc(command_socket(conf), static_cast<int>(10 * instance_wait_ms()),
                                      kavex::ipc::time_out_t::between_bytes);
            if (part.whole())
                ipc.scan(piece);
            else
                ipc.scan(piece, part.text(), std::to_string(number) + ":" + std::to_string(count), part.files);
            return;
        } catch (const std::exception& e) {
            if (std::chrono::steady_clock::now() >= until) {
                PEL_LOG(LOG_ERR, e.what());
                return;
            }
        }
        std::this_thread::sleep_for(retry_period);
    }
}

// The pieces of the scan, each tried again until `until`.
void forward_scan_until(const pel_conf_t& conf, std::chrono::steady_clock::time_point until) {
    // A part of a request is what the file manager sent, never the
    // configured paths in its place.
    const cmd_options_t& options = conf.cmd_options;
    const std::vector<std::string>& paths =
        options.scan_paths.empty() && options.scan_part.whole() ? conf.ScanPathes : options.scan_paths;
    const std::vector<std::string> pieces = scan_pieces(paths);
    scan_part_t part = options.scan_part;
    // This start's scan is one request, however many commands carry it: the
    // instance keeps the pieces until it has them all and scans them as one,
    // rather than each as a scan of its own, with a question about scans
    // waiting between them. An instance of an older release reads each
    // piece's paths alone, and still scans every one.
    if (part.whole() && pieces.size() > 1) {
        part.request = scan_part_t::new_request_id();
        part.files = static_cast<unsigned>(std::min<std::size_t>(paths.size(), scan_part_t::max_files));
    }
    for (std::size_t i = 0; i < pieces.size(); ++i)
        send_scan(conf, pieces[i], part, i + 1, pieces.size(), until);
}

} // namespace

void forward_show(const pel_conf_t& conf) {
    try {
        send_show(conf);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
    }
}

void forward_scan(const pel_conf_t& conf) { forward_scan_until(conf, instance_wait_end()); }

bool forward_request(const pel_conf_t& conf, const std::function<bool()>& take_over) {
    auto until = instance_wait_end();
    for (;;) {
        try {
            // "show" is harmless twice, should a try that failed late have
            // reached the instance all the same.
            send_show(conf);
            // The instance listens: the scan has a bound of its own.
            until = instance_wait_end();
            break;
        } catch (const std::exception& e) {
            // Not heard within the bound: the scan gets one try, and is
            // logged as the "show" was.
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
        forward_scan_until(conf, until);
    return true;
}

} // namespace pel
