/*
 * Reads a pid file and turns each address line after the first into an address spec. Each spec is
 * appended to the caller's list, which is not cleared first.
 */
#include "ipc/kx_pid_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "utils/kx_errno.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

bool ParsePidFile(std::vector<std::string>& specs, const std::string& spec)
{
    const size_t colon = spec.find(':');
    if (colon == std::string::npos)
        return false;
    // The scheme is lowered and trimmed, so " PID :file" matches; the path after the colon is used
    // as it stands.
    const std::string scheme = boost::algorithm::trim_copy(boost::algorithm::to_lower_copy(spec.substr(0, colon)));
    if (scheme != "pid")
        return false;
    const std::string path = spec.substr(colon + 1);
    KX_IPC_DEBUG("ParsePidFile: parse pid file '" << path << "'...");
    try {
        std::ifstream in(path.c_str());
        if (!in.is_open()) {
            throw std::runtime_error("can not open file for reading:" + kavex::base::ErrnoText(errno));
        }
        std::string line;
        // The first line holds the process id and is skipped; a file with no lines at all is an
        // error.
        if (!std::getline(in, line))
            throw std::runtime_error("can not find pid number");
        bool added = false;
        while (std::getline(in, line)) {
            std::string address;
            const size_t last = line.rfind(':');
            if (last != std::string::npos)
                address = "inet:" + line.substr(last + 1) + "@" + line.substr(0, last);
            else
                address = "local:" + line;
            specs.push_back(address);
            added = true;
            KX_IPC_DEBUG("ParsePidFile: add address '" << address << "' from pid file");
        }
        if (!added)
            KX_IPC_WARN("Can not find any address in pid file '" << path << "'");
        else
            KX_IPC_DEBUG("ParsePidFile: success parse pid file");
    } catch (const std::exception& e) {
        KX_IPC_ERROR("Error during load and parse pid file '" << path << "':" << e.what());
    }
    // Answers true once the scheme has matched, even if the file failed; the caller learns of a
    // failure only from the log and from an unchanged list.
    return true;
}

} // namespace ipc
} // namespace kavex
