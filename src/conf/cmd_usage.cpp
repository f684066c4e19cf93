#include "conf/cmd_usage.h"

#include <libintl.h>

#include <cstdio>
#include <string>

#include "base/program_version.h"

namespace pel {

namespace {

struct usage_line_t {
    const char* option;
    const char* description;
};

const usage_line_t usage_lines[] = {
    {"-a, --agent=ADDR", "Set agent location (with \"local:\" or \"unix:\" prefix)"},
    {"-e, --es", "Enable central protection mode"},
    {"-c, --conf=FILE", "Set name of configuration file"},
    {"-d, --debug=LEVEL", "Log verbosity level (error, alert, info, verbose, debug)"},
    {"-v, --version", "Print version"},
    {"-s, --scan", "Run scanning"},
    {"-g, --guard", "Start Warlin Guard"},
    {"-t, --tray", "Hide to a tray"},
    {"-h, --help", "Print this help message"},
};

// Ten lines joined by line feeds, the last without one: the catalogues hold
// the whole text as one message. --part is left out: it passes between the
// file manager's module and the program, and is no option for people.
std::string usage_text() {
    std::string text = "Usage: kavex-pel [OPTION] ";
    for (const usage_line_t& line : usage_lines) {
        std::string option = line.option;
        option.resize(22, ' ');
        text += "\n     " + option + line.description;
    }
    return text;
}

} // namespace

void print_help() {
    const std::string text = usage_text();
    std::printf("%s\n", gettext(text.c_str()));
}

void print_version() {
    std::printf("%s, %s\n", gettext("Kavex for Linux"), pel::program_version);
    std::printf("%s\n", gettext("Desktop front end of the anti-virus scanner"));
    std::printf("%s\n", gettext("Run \"kavex-pel --help\" for the options."));
}

} // namespace pel
