#pragma once
// The EICAR test string, which the stand-in daemon reports as a threat.
#include <string>

namespace kavex_test {

// Put together at run time so that no test file looks like a test virus.
inline std::string eicar() {
    return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
}

} // namespace kavex_test
