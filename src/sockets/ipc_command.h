#pragma once
// One command of the local command protocol: a name and string arguments,
// carried one per connection as a version-9 text archive.
#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>

namespace kavex {
namespace ipc {

struct command_t {
    typedef std::map<std::string, std::string> args_t;

    command_t() {}
    explicit command_t(const std::string& command_name) : name(command_name) {}

    // Sets one argument and returns the command, so that arguments chain:
    // command_t("notify")("path", p)("noncurable", "no").
    command_t& operator()(const std::string& key, const std::string& value) {
        args[key] = value;
        return *this;
    }
    // A missing key reads as an empty value (and is then present).
    std::string& operator[](const std::string& key) { return args[key]; }

    std::string name;
    args_t args;
};

// The largest command a reader takes: nothing from a peer may grow memory
// unbounded. A second start hands a longer list of paths to scan over in
// several commands below it.
const std::size_t max_command_bytes = 1024 * 1024;

// Writes the archive text, ended by a line feed, and flushes. Throws
// archive_error_t ("output stream error") when the stream fails.
std::ostream& operator<<(std::ostream& os, const command_t& cmd);
// Reads one archive of at most max_command_bytes. Throws archive_error_t on a
// failed stream or malformed input; the command is then unchanged.
std::istream& operator>>(std::istream& is, command_t& cmd);

// The archive text of a command, as operator<< writes it.
std::string to_archive(const command_t& cmd);
// Reads one command from a stream buffer, taking at most `cap` bytes and
// appending every byte taken to `capture` when given.
command_t read_command(std::streambuf& in, std::size_t cap, std::string* capture = nullptr);

} // namespace ipc
} // namespace kavex
