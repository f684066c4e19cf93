#pragma once
// Commands to the running program's command socket, sent as the on-access
// monitor sends them: by the stand-in monitor's client mode, each on a
// connection of its own. A send returns once the program closed the
// connection, that is once the command's job is queued, so commands sent one
// after another reach the GTK thread in that order.
#include <string>
#include <vector>

#include "base/values.h"
#include "warlin_stand_in.h"

namespace app_test {

// What the client printed: "no reply" when all went well.
inline std::string send_to_program(const std::string& name, const std::vector<std::string>& key_values = {}) {
    std::vector<std::string> args = {"--send", "local:" + pel::values::pel_socket(), name};
    args.insert(args.end(), key_values.begin(), key_values.end());
    return warlin_test::send_command(args);
}

} // namespace app_test
