// The entry of kavex-pel.
#include <syslog.h>
#include <unistd.h>

#include <exception>

#include <boost/bind/bind.hpp>

#include "core/failed_start.h"
#include "core/failed_start_box.h"
#include "core/pel_main.h"
#include "log/logger.h"
#include "log/pel_log.h"

int main(int argc, char** argv) {
    pel::logger.level = LOG_WARNING;
    pel::logger.signal.connect(boost::bind(&kavex::log::cout_logger_t::log, &pel::cout_logger, boost::placeholders::_1,
                                           boost::placeholders::_2));
    // A start that failed came back as this image only to say why (below);
    // it holds nothing of the failed start, not even its descriptors.
    if (pel::failed_start_t::in_environment()) {
        const pel::failed_start_t failure = pel::failed_start_t::take_from_environment();
        closefrom(3);
        pel::tell_failed_start(failure, &argc, &argv);
        return 1;
    }
    // Kept from the start: made again in the handler below, an application
    // object whose construction failed would only fail again, past any box.
    pel::pel_main_t* app = nullptr;
    try {
        app = pel::pel_main();
        app->init(argc, argv);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
        // The hand-over below runs no exit handlers: sockets made before the
        // failure go now, or they would stay in /tmp.
        if (app)
            app->remove_socket_files();
        // Started from a desktop menu, nobody reads the log: the person is
        // told in a message box, and the exit status stays 1 after it.
        pel::failed_start_t::of(e).hand_over(argv[0]);
        return 1;
    }
    // The start is over: a failure from here on is no failed start, and no
    // box says the program could not start. The program ends as a quit
    // does, with the results and the journal saved, but with status 1.
    try {
        app->wait();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
        pel::exit_program(1);
    }
    return 0;
}
