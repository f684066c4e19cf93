// A command of the local command protocol as a peer's connection brings it,
// in pieces the first byte chooses (sizes 1 to 16, in turn). Whatever the
// pieces, the buffer says a command is whole exactly when reading the whole
// input gives that command, with the same bytes; bad exactly when reading
// fails for a reason more bytes cannot mend; and, once the peer has ended, it
// is no longer partial: what the input makes when read as one stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "sockets/archive_error.h"
#include "sockets/command_buffer.h"
#include "sockets/ipc_command.h"

using namespace kavex::ipc;

namespace {

// What reading the whole input gives: whether it is a command, and the bytes
// the reader took.
bool read_whole(const std::string& input, std::size_t cap, std::string& taken) {
    std::stringbuf in(input, std::ios::in);
    try {
        read_command(in, cap, &taken);
        return true;
    } catch (const archive_error_t&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned seed = data[0];
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A small cap as well as the real one, so that commands cut at the cap
    // are reached with small inputs.
    for (const size_t cap : {max_command_bytes, static_cast<size_t>(seed % 64 + 1)}) {
        std::string taken;
        const bool whole = read_whole(input, cap, taken);
        command_buffer_t buffer(cap);
        command_buffer_t::state_t state = command_buffer_t::state_t::partial;
        size_t at = 0;
        for (unsigned piece = 0; at < input.size() && state == command_buffer_t::state_t::partial; ++piece) {
            const size_t n = std::min<size_t>(input.size() - at, (seed + piece) % 16 + 1);
            buffer.append(input.data() + at, n);
            at += n;
            state = buffer.look(false);
        }
        if (state == command_buffer_t::state_t::partial)
            state = buffer.look(true);
        FUZZ_CHECK(state != command_buffer_t::state_t::partial);
        FUZZ_CHECK((state == command_buffer_t::state_t::whole) == whole);
        if (whole)
            FUZZ_CHECK(buffer.text() == taken);
        else
            FUZZ_CHECK(!buffer.error().empty());
    }
    return 0;
}
