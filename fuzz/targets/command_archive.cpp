// A command of the local command protocol, as a peer process may send it.
// Reading either gives a command or fails with an archive error, never takes
// more than it is allowed, and a command written and read again is the same
// command, written the same way.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <sstream>
#include <string>

#include "sockets/archive_error.h"
#include "sockets/ipc_command.h"
#include "fuzz_check.h"

using namespace kavex::ipc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // A small cap as well as the real one, so that reads cut at the cap are
    // reached with small inputs.
    const size_t cap = size > 0 ? data[0] % 128 + 1 : 1;
    for (const size_t limit : {max_command_bytes, cap}) {
        std::stringbuf in(input, std::ios::in);
        std::string taken;
        command_t cmd;
        try {
            cmd = read_command(in, limit, &taken);
        } catch (const archive_error_t&) {
            FUZZ_CHECK(taken.size() <= limit);
            continue;
        }
        FUZZ_CHECK(taken.size() <= limit && taken == input.substr(0, taken.size()));

        const std::string text = to_archive(cmd);
        std::istringstream again_in(text);
        command_t again;
        again_in >> again;
        FUZZ_CHECK(again.name == cmd.name && again.args == cmd.args);
        FUZZ_CHECK(to_archive(again) == text);
    }

    // The stream operator leaves the command as it was on a failure.
    std::istringstream in(input);
    command_t cmd("unchanged");
    try {
        in >> cmd;
    } catch (const archive_error_t&) {
        FUZZ_CHECK(cmd.name == "unchanged" && cmd.args.empty() && in.fail());
    }
    return 0;
}
