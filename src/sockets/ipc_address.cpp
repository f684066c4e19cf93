/*
 * Strips a leading "local:" from an address; any other address, the empty one included, throws.
 */
#include "sockets/ipc_address.h"

#include <stdexcept>

namespace kavex {
namespace ipc {

std::string remove_prefix(const std::string& address) {
    static const std::string prefix = "local:";
    if (address.compare(0, prefix.size(), prefix) != 0)
        throw std::runtime_error(address + ": no prefix 'local:'");
    // "local:" alone yields an empty path.
    return address.substr(prefix.size());
}

} // namespace ipc
} // namespace kavex
