/*
 * Sends each command over a fresh client_t connection made by send, which writes the command to
 * the stream that connect returns; show and both scan forms only build the command and pass it to
 * send.
 */
#include "sockets/pel_ipc.h"

#include <iostream>

#include "sockets/ipc_client.h"
#include "sockets/ipc_command.h"

namespace kavex {
namespace ipc {

pel_ipc_t::pel_ipc_t(const std::string& address, int timeout_ms, time_out_t bounds)
    : address_(address), timeout_ms_(timeout_ms), bounds_(bounds) {}

void pel_ipc_t::send(const command_t& cmd) {
    client_t client(address_);
    boost::shared_ptr<std::iostream> stream = client.connect(timeout_ms_, bounds_);
    *stream << cmd;
}

void pel_ipc_t::show() { send(command_t("show")); }

void pel_ipc_t::scan(const std::string& paths) { send(command_t("scan")("args", paths)); }

void pel_ipc_t::scan(const std::string& paths, const std::string& part, const std::string& piece, unsigned files) {
    command_t cmd("scan");
    cmd("args", paths)("part", part)("piece", piece);
    // A count of 0 means not known, so no "files" argument is sent and the receiving side leaves
    // the count unknown.
    if (files > 0)
        cmd("files", std::to_string(files));
    send(cmd);
}

} // namespace ipc
} // namespace kavex
