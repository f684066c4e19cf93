// The command line of kavex-pel: parsing into cmd_options and laying it over
// the settings.
#include <getopt.h>
#include <libintl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/do_main_iteraction.h"
#include "base/encode_uri.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/scan_path_error.h"
#include "base/text_utils.h"
#include "base/uri_error.h"
#include "conf/cmd_usage.h"
#include "base/path_selector.h"
#include "conf/pel_conf.h"
#include "base/conditions.h"
#include "desktop/session_id.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// getopt_long's values for the options that have no short form.
const int opt_sessionid = 256;
const int opt_part = 257;

const struct option long_options[] = {
    {"agent", required_argument, nullptr, 'a'},
    {"conf", required_argument, nullptr, 'c'},
    {"debug", required_argument, nullptr, 'd'},
    {"help", no_argument, nullptr, 'h'},
    {"es", no_argument, nullptr, 'e'},
    {"version", no_argument, nullptr, 'v'},
    {"guard", no_argument, nullptr, 'g'},
    {"tray", no_argument, nullptr, 't'},
    {"backtrace", no_argument, nullptr, 'b'},
    {"scan", optional_argument, nullptr, 's'},
    {"iter", no_argument, nullptr, 'i'},
    {"sessionid", required_argument, nullptr, opt_sessionid},
    {"part", required_argument, nullptr, opt_part},
    {nullptr, 0, nullptr, 0},
};

} // namespace

void pel_conf_t::init_cmd_options(int argc, char* const* argv) {
    bool failed = false;
    // A fresh scan of this argument vector, whatever parsed before.
    optind = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, "a:c:d:bhvesgti", long_options, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'a':
            cmd_options.agent_address = optarg;
            break;
        case 'c':
            cmd_options.conf_file = optarg;
            break;
        case 'd':
            cmd_options.log_level = optarg;
            break;
        case 'h':
            print_help();
            // No exit handlers run here; what stdio buffered would be lost
            // when standard output is a pipe.
            std::fflush(stdout);
            _exit(0);
        case 'e':
            cmd_options.es_mode = true;
            break;
        case 'v':
            print_version();
            std::exit(0);
        case 'g':
            cmd_options.guard = true;
            break;
        case 't':
            cmd_options.tray = true;
            break;
        case 'b':
            cmd_options.backtrace = true;
            break;
        case 's':
            cmd_options.scan = true;
            break;
        case 'i':
            do_main_iteraction_t::instance()->iteration_mode = true;
            break;
        case opt_sessionid:
            set_session_id(optarg);
            break;
        case opt_part:
            try {
                cmd_options.scan_part = scan_part_t::parse(optarg);
            } catch (const std::exception& e) {
                PEL_LOG(LOG_ERR, e.what());
                failed = true;
            }
            break;
        default:
            // getopt_long has told standard error what was wrong.
            failed = true;
            break;
        }
    }

    if (cmd_options.scan) {
        path_selector_templ<std::vector> selector;
        for (int i = optind; i < argc; ++i) {
            std::string local;
            try {
                local = encode_uri(argv[i]);
            } catch (const uri_error_t& e) {
                throw scan_path_error_t(e);
            }
            const std::string path = pel_utils::realpath(local);
            if (path.empty()) {
                const int err = errno;
                throw scan_path_error_t(argv[i], local, err);
            }
            selector.add_path(path);
        }
        cmd_options.scan_paths = selector.get_store();
    } else {
        // A part of nothing to scan.
        if (!cmd_options.scan_part.whole()) {
            PEL_LOG(LOG_ERR, "--part without --scan");
            failed = true;
        }
        for (int i = optind; i < argc; ++i) {
            // The message's own words, its level name included: the line's
            // level column stands before them all the same.
            PEL_LOG(LOG_ERR, gettext("ERROR: No such option") << " " << argv[i]);
            failed = true;
        }
    }

    if (do_main_iteraction_t::instance()->iteration_mode)
        PEL_LOG(LOG_WARNING, "iteration mode is enabled");

    if (failed)
        throw pel_error_t("", gettext("invalid command option"));
}

// The paths to scan are this start's alone and stay in cmd_options, where
// start-up reads them: laid over ScanPathes, they would be stored as the
// person's scan targets at the next store, the saved folders and the
// scheduled scan's targets lost to one start's pick.
void pel_conf_t::merge_options() {
    if (!cmd_options.conf_file.empty())
        user_conf_path = cmd_options.conf_file;
    if (!cmd_options.agent_address.empty())
        AgentAddress = cmd_options.agent_address;
    if (cmd_options.es_mode) {
        conditions()->data()["ESMode"] = pel_utils::to_str(true);
        conditions()->store();
    }
    backtrace = cmd_options.backtrace;
}

} // namespace pel
