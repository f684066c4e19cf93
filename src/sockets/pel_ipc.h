#pragma once
// Client of the running instance's command socket, used by a second start of
// the program to hand over "show" and "scan".
#include <string>

#include "sockets/ipc_client.h"

namespace kavex {
namespace ipc {

struct command_t;

class pel_ipc_t {
public:
    // address: "local:" and the socket path; timeout_ms bounds each exchange,
    // or each wait in it (0: no limit).
    pel_ipc_t(const std::string& address, int timeout_ms, time_out_t bounds = time_out_t::whole_exchange);

    void show();
    // paths: the paths to scan as one configuration list value.
    void scan(const std::string& paths);
    // The same for piece `piece` ("J:K") of part `part` ("ID:N:M") of a
    // request in several commands (base/scan_part.h), which holds `files`
    // files in all (0: not known): the arguments "part", "piece" and, when
    // known, "files" beside "args". A program that knows none of them reads
    // the paths alone, as a request of their own.
    void scan(const std::string& paths, const std::string& part, const std::string& piece, unsigned files);

private:
    void send(const command_t& cmd);

    std::string address_;
    int timeout_ms_;
    time_out_t bounds_;
};

} // namespace ipc
} // namespace kavex
