#include "core/backtrace.h"

#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include "conf/pel_conf.h"
#include "core/pel_main.h"

namespace pel_utils {

std::string backtrace() {
    if (!pel::pel_main()->conf()->backtrace)
        return std::string();
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), &std::free);
    if (!symbols)
        return std::string();
    std::string text = "TRACE: ";
    // The three innermost frames are this function and the signal handling
    // that called it: nothing the reader is looking for.
    for (int i = count - 1; i >= 3; --i) {
        const std::string symbol = symbols.get()[i];
        const std::string::size_type open = symbol.find('(');
        if (open == std::string::npos)
            continue;
        const std::string::size_type plus = symbol.find('+', open);
        if (plus == std::string::npos)
            continue;
        text += symbol.substr(open + 1, plus - open - 1) + "(): ";
    }
    return text + "\n";
}

} // namespace pel_utils
