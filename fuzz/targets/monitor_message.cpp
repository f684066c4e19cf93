// A journal message of the on-access monitor: the archive text as it arrives
// in the "archive" argument, and its format string put together with its
// arguments. Reading either gives a message or fails with an archive error
// (leaving the message as it was); a message written and read again is the
// same; formatting never takes more than the text asks within bounds.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "sockets/archive_error.h"
#include "sockets/ipc_message.h"
#include "fuzz_check.h"

using namespace kavex::ipc;

namespace {

bool same(const message_t& a, const message_t& b) {
    return a.component == b.component && a.priority == b.priority && a.format == b.format && a.args == b.args;
}

std::string as_is(const std::string& s) { return s; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    message_t m("unchanged");
    try {
        m.load_archive(input);
    } catch (const archive_error_t&) {
        FUZZ_CHECK(same(m, message_t("unchanged")));
        // The input as a format string of its own, with two arguments.
        message_t direct(input);
        direct.args = {"first", "second"};
        try {
            direct.str(as_is);
        } catch (const std::exception&) {
        }
        return 0;
    }
    message_t again;
    again.load_archive(m.get_archive());
    FUZZ_CHECK(same(again, m));
    try {
        m.str(as_is);
    } catch (const std::exception&) {
    }
    return 0;
}
