#include "desktop/session_commands.h"

#include <algorithm>

namespace pel {

std::vector<std::string> session_args(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.find("sessionid") == std::string::npos) {
            args.push_back(arg);
            continue;
        }
        // "--sessionid ID" as two words: the id is the next word, and kept
        // alone it would end the next start with an invalid option.
        if (arg == "--sessionid")
            ++i;
    }
    return args;
}

std::vector<std::string> restart_command(const std::vector<std::string>& args, const std::string& id) {
    std::vector<std::string> command = args;
    command.push_back("--sessionid=" + id);
    const bool tray = std::find(args.begin(), args.end(), "--tray") != args.end() ||
                      std::find(args.begin(), args.end(), "-t") != args.end();
    if (!tray)
        command.push_back("--tray");
    return command;
}

} // namespace pel
