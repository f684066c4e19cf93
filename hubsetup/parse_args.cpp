/*
 * Reads the options with getopt_long into the shared state before anything else starts. Unknown
 * options print the usage and exit with status 2, and help and version exit with status 0.
 */
#include "hubsetup/parse_args.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

namespace {

void usage(const char* program) { std::fprintf(stderr, "Usage: %s [-d] [-l] [-v] [-h]\n", program); }

void version() { std::printf("Version: 6.0.2.3\n"); }

} // namespace

void parse_args(int argc, char** argv) {
    static const option long_options[] = {{"debug", no_argument, nullptr, 'd'},
                                          {"login", no_argument, nullptr, 'l'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, 'v'},
                                          {nullptr, 0, nullptr, 0}};
    // With argc 0 there is no program name, so a fixed one goes into the usage line.
    const char* program = argc > 0 ? argv[0] : "hubsetup-gui";
    int c;
    // The short list also accepts -c, which has no long form. Options are all flags, so none takes
    // an argument.
    while ((c = getopt_long(argc, argv, "dlhcv", long_options, nullptr)) != -1) {
        switch (c) {
        case 'd':
            level = level_debug;
            break;
        case 'l':
            login = true;
            break;
        case 'c':
            need_drop_pwd = true;
            break;
        case 'h':
            usage(program);
            // The program exits here, before any window or lock is set up.
            std::exit(0);
        case 'v':
            version();
            std::exit(0);
        default:
            // getopt has named the option already.
            usage(program);
            std::exit(2);
        }
    }
}

} // namespace hubsetup
