/*
 * Talks to the monitor over its sockets. Each call opens a new connection with the stored timeout,
 * writes one command and reads any reply from the same stream. status asks the task socket first
 * and the main socket only when the task socket does not answer "ok"; any standard exception
 * counts as an empty reply. The other calls let their errors reach the caller. read_counters
 * parses the stats reply as a text archive of a map from counter kind to count.
 */
#include "monitor/sp_ipc.h"

#include <climits>
#include <iostream>

#include "sockets/archive_error.h"
#include "sockets/ipc_client.h"
#include "sockets/ipc_command.h"
#include "sockets/text_archive_reader.h"

namespace kavex {
namespace ipc {

namespace {

// The one-word replies are short; a peer streaming an endless word must not
// make the reply grow without bound.
const std::streamsize max_word = 256;

std::string read_word(std::istream& in) {
    std::string word;
    // The width makes the next extraction take at most max_word characters, and the extraction
    // then resets the width to zero.
    in.width(max_word);
    in >> word;
    return word;
}

boost::shared_ptr<std::iostream> send(const std::string& address, int timeout_ms, const command_t& cmd) {
    client_t client(address);
    boost::shared_ptr<std::iostream> stream = client.connect(timeout_ms);
    *stream << cmd;
    return stream;
}

} // namespace

// Follows the archive layout of a map: header, class info, element count and item version, then
// the pair's class info only when there is at least one element, then each key and value. Each
// number is checked against its type's range, and the whole input is bounded by cap.
sp_ipc_t::counters_t read_counters(std::streambuf& in, std::size_t cap) {
    text_archive_reader_t r(in, cap);
    r.header();
    r.class_info();
    const unsigned long long n = r.count();
    r.unsigned_value(UINT_MAX); // item version
    if (n != 0)
        r.class_info(); // of the key/value pair
    sp_ipc_t::counters_t counters;
    for (unsigned long long i = 0; i < n; ++i) {
        const auto key = static_cast<warlin::stats::count_t>(r.signed_value(INT_MIN, INT_MAX));
        const unsigned long value = r.unsigned_value(ULONG_MAX);
        // emplace keeps the first value when a key repeats.
        counters.emplace(key, value);
    }
    return counters;
}

sp_ipc_t::sp_ipc_t(const std::string& main_address, const std::string& task_address, int timeout_ms)
    : main_address_(main_address), task_address_(task_address), timeout_ms_(timeout_ms) {}

std::string sp_ipc_t::ask_word(const std::string& address) const {
    try {
        boost::shared_ptr<std::iostream> stream = send(address, timeout_ms_, command_t("status"));
        return read_word(*stream);
    } catch (const std::exception&) {
        return std::string();
    }
}

// A monitor that does not answer costs up to two connection attempts, each bounded by the timeout.
sp_ipc_t::sp_status sp_ipc_t::status() const {
    if (ask_word(task_address_) == "ok")
        return running;
    if (ask_word(main_address_) == "ok")
        return main_only;
    return not_running;
}

sp_ipc_t::counters_t sp_ipc_t::stats() const {
    boost::shared_ptr<std::iostream> stream = send(task_address_, timeout_ms_, command_t("stats"));
    return read_counters(*stream->rdbuf(), max_command_bytes);
}

// Sends the command and reads no reply.
void sp_ipc_t::clear_stats() const { send(task_address_, timeout_ms_, command_t("clear_stats")); }

void sp_ipc_t::exclude(const std::string& path) const {
    boost::shared_ptr<std::iostream> stream = send(task_address_, timeout_ms_, command_t("exclude")("path", path));
    // The monitor's answer carries nothing this program acts on.
    read_word(*stream);
}

void sp_ipc_t::create_task(const std::string& username) const {
    // Sent to the main socket, not the task socket, and no reply is read.
    send(main_address_, timeout_ms_, command_t("create_task")("username", username));
}

} // namespace ipc
} // namespace kavex
