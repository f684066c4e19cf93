// Runs the command line of kavex-pel the way start-up does (per-user
// directory, parse, merge) and nothing else, so that tests can read what the
// process prints and leaves behind. Log lines go to standard error.
#include <cstdio>
#include <exception>
#include <string>

#include "base/values.h"
#include "conf/pel_conf.h"
#include "log/logger.h"
#include "log/pel_log.h"

int main(int argc, char** argv) {
    pel::logger.level = LOG_DEBUG;
    pel::logger.signal.connect([](const unsigned long& priority, const std::string& text) {
        std::fprintf(stderr, "log %lu: %s\n", priority, text.c_str());
    });
    try {
        pel::values::create_kavex_dir();
        pel::pel_conf_t conf;
        conf.init_cmd_options(argc, argv);
        conf.merge_options();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
