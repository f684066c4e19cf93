#pragma once
// Addresses of the local command sockets: "local:" followed by the path.
#include <string>

namespace kavex {
namespace ipc {

// The path of an address; throws std::runtime_error with the address followed
// by ": no prefix 'local:'" when the address does not begin with "local:".
std::string remove_prefix(const std::string& address);

} // namespace ipc
} // namespace kavex
