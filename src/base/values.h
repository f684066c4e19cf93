#pragma once
// src/base: the common base: paths, utilities, child processes, the Glade kit, the job queue into the GTK thread.
// Uses log and the libraries outside src/; nothing above.
//
// The program's installation paths and per-user paths. Nothing is cached:
// every per-user path reflects the current-user record at the time of the
// call.
#include <string>

namespace pel {
namespace values {

std::string sys_bases();     // system virus bases
std::string sys_kavex_ini(); // system engine and daemon configuration
std::string kavex_bin_dir(); // installation directory
std::string sys_kavex_dll(); // engine library, from /var/kavex/lib when present
// The lock file of the agent configuration dialog, "/tmp/hubsetup.lock"; a
// test or demo build keeps its own in the staging root, out of the way of
// any other build's runs on the machine.
std::string agent_dialog_lock_file();

std::string user();
std::string home();
std::string kavex_dir(); // the user's private directory of the suite
std::string kavex_ini();
std::string kavex_dll();
std::string bases();
std::string bases_timestamp();
std::string tmp_dir();
std::string quarantine();
std::string pel_socket(); // the command socket of the running instance
std::string pid_file();   // the single-instance pid file

// Creates kavex_dir() with mode 0700 when it is missing: it holds passwords
// in configuration files and the program's sockets. An existing directory is
// left as it is. Returns false (after a log line) when it cannot be made.
bool create_kavex_dir();

} // namespace values
} // namespace pel
