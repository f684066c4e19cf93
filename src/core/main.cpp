// The entry of kavex-pel.
#include <syslog.h>
#include <exception>

#include <boost/bind/bind.hpp>

#include "core/pel_main.h"
#include "log/logger.h"
#include "log/pel_log.h"

int main(int argc, char** argv) {
    pel::logger.level = LOG_WARNING;
    pel::logger.signal.connect(boost::bind(&kavex::log::cout_logger_t::log, &pel::cout_logger, boost::placeholders::_1,
                                           boost::placeholders::_2));
    try {
        pel::pel_main()->init(argc, argv);
        pel::pel_main()->wait();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
        return 1;
    }
    return 0;
}
