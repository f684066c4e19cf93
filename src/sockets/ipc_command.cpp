/*
 * Writes and reads commands as text archives: the name, class info, the argument count, an item
 * version of zero, then key and value strings. to_archive and read_command mirror each other field
 * for field, and the stream operators wrap them, turning stream failure into archive_error_t.
 */
#include "sockets/ipc_command.h"

#include <istream>
#include <limits>
#include <ostream>

#include "sockets/archive_error.h"
#include "sockets/socket_stream.h"
#include "sockets/text_archive_reader.h"
#include "sockets/text_archive_writer.h"

namespace kavex {
namespace ipc {

std::string to_archive(const command_t& cmd) {
    text_archive_writer_t w;
    w.string_value(cmd.name);
    w.class_info();
    w.unsigned_value(cmd.args.size());
    w.unsigned_value(0); // item version
    // Pair class info is written only for a non-empty map, and read_command skips it on a zero
    // count in step.
    if (!cmd.args.empty())
        w.class_info(); // of the key/value pair
    for (const auto& kv : cmd.args) {
        w.string_value(kv.first);
        w.string_value(kv.second);
    }
    return w.text() + '\n';
}

command_t read_command(std::streambuf& in, std::size_t cap, std::string* capture) {
    text_archive_reader_t r(in, cap, capture);
    r.header();
    command_t cmd;
    cmd.name = r.string_value();
    r.class_info();
    const unsigned long long n = r.count();
    r.unsigned_value(std::numeric_limits<unsigned>::max()); // item version
    if (n != 0)
        r.class_info();
    for (unsigned long long i = 0; i < n; ++i) {
        std::string key = r.string_value();
        std::string value = r.string_value();
        // emplace keeps the first value of a repeated key and drops later ones.
        cmd.args.emplace(std::move(key), std::move(value));
    }
    return cmd;
}

std::ostream& operator<<(std::ostream& os, const command_t& cmd) {
    const std::string text = to_archive(cmd);
    if (os.good())
        os.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (os.good())
        os.flush();
    if (!os.good()) {
        // Adds the buffer's own failure words when it has any.
        const std::string detail = os.rdbuf() ? stream_failure_text(*os.rdbuf()) : std::string();
        throw archive_error_t(detail.empty() ? "output stream error" : "output stream error: " + detail);
    }
    return os;
}

std::istream& operator>>(std::istream& is, command_t& cmd) {
    if (!is.good() || !is.rdbuf())
        throw archive_error_t("input stream error");
    try {
        cmd = read_command(*is.rdbuf(), max_command_bytes);
    } catch (...) {
        // Marks the stream failed before rethrowing; cmd is untouched, since it is assigned only
        // on success.
        is.setstate(std::ios::failbit);
        throw;
    }
    return is;
}

} // namespace ipc
} // namespace kavex
