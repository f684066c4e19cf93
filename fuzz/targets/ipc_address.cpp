// Address specs of the message library and the pid file that lists a
// server's addresses. The first byte picks which; the rest is the address text or the
// file. A spec either gives an address or none (a Unix path too long for a
// socket fails with ENAMETOOLONG), and an address's text gives the same
// address again. Host names are not fuzzed: resolving them would query the
// network, so an inet spec is tried only with a numeric host and port.
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/system/system_error.hpp>

#include "fuzz_check.h"
#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_pid_file.h"

using namespace kavex::ipc;

namespace {

bool numeric_inet(const std::string& spec) {
    if (spec.compare(0, 5, "inet:") != 0)
        return false;
    const size_t at = spec.find('@');
    if (at == std::string::npos)
        return true; // refused before anything is resolved
    const std::string port = spec.substr(5, at - 5);
    const std::string host = spec.substr(at + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned char addr[16];
    return host.empty() || inet_pton(AF_INET, host.c_str(), addr) == 1 || inet_pton(AF_INET6, host.c_str(), addr) == 1;
}

// Checks one spec, unless it names a host or port to look up.
void check_spec(const std::string& spec) {
    if (spec.compare(0, 5, "inet:") == 0 && !numeric_inet(spec))
        return;
    const KxIpcFactory& factory = *KxIpcFactorySingleton::instance();
    boost::shared_ptr<KxIpcAddress> address;
    try {
        address = factory.CreateAddress(spec);
    } catch (const boost::system::system_error& e) {
        FUZZ_CHECK(e.code().value() == ENAMETOOLONG);
        return;
    }
    if (!address)
        return;
    FUZZ_CHECK(address->GetDomain() == kDomainUnix || address->GetDomain() == kDomainInet);
    const std::string text = address->AsString();
    boost::shared_ptr<KxIpcAddress> again = factory.CreateAddress(text);
    FUZZ_CHECK(again && again->GetDomain() == address->GetDomain() && again->AsString() == text);
}

std::string scratch_file() {
    static std::string path;
    if (path.empty()) {
        char tmpl[] = "/tmp/kavex-pid-fuzz-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0)
            std::abort();
        close(fd);
        path = tmpl;
        std::atexit([] { unlink(path.c_str()); });
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        check_spec(rest);
        return 0;
    }
    const std::string path = scratch_file();
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(rest.empty() || std::fwrite(rest.data(), 1, rest.size(), f) == rest.size());
    std::fclose(f);
    std::vector<std::string> specs;
    FUZZ_CHECK(ParsePidFile(specs, "pid:" + path));
    // One address per line after the first.
    size_t lines = 0;
    for (char c : rest)
        lines += c == '\n';
    FUZZ_CHECK(specs.size() <= lines);
    for (const std::string& spec : specs) {
        FUZZ_CHECK(spec.compare(0, 5, "inet:") == 0 || spec.compare(0, 6, "local:") == 0);
        check_spec(spec);
    }
    return 0;
}
