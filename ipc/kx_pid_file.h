#ifndef KAVEX_IPC_KX_PID_FILE_H
#define KAVEX_IPC_KX_PID_FILE_H

#include <string>
#include <vector>

namespace kavex {
namespace ipc {

// Expands a "pid:FILE" spec into the address specs listed in that file after
// its first line (the server's process id). Returns false when the address text is
// not a pid spec; errors reading the file are logged, never thrown.
bool ParsePidFile(std::vector<std::string>& specs, const std::string& spec);

} // namespace ipc
} // namespace kavex

#endif
