#pragma once
// The per-user daemon, scanner and updater settings at start-up.
#include <string>

#include <boost/shared_ptr.hpp>

#include "conf/scanner_conf.h"

namespace pel {

// Loads the per-user file user_ini when it is at least as new as the system
// file sys_ini (both modification and change times, whole seconds) and of
// this version; otherwise makes it again from the system file with the
// per-user values. Throws pel_error_t when either file cannot be examined,
// read or written.
boost::shared_ptr<scanner_conf_t> make_scanner_conf(const std::string& sys_ini, const std::string& user_ini);

} // namespace pel
