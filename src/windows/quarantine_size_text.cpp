/*
 * Turns a percentage of the available bytes into text: the share, truncated to whole bytes, with
 * one decimal and its unit.
 */
#include "windows/quarantine_size_text.h"

#include "base/text_utils.h"

namespace pel {

std::string quarantine_size_text(uint64_t available, double percent) {
    const int64_t bytes = static_cast<int64_t>(static_cast<double>(available) * percent * 0.01);
    const std::pair<double, std::string> size = pel_utils::file_size_str(bytes);
    return pel_utils::format("%.1f %s", size.first, size.second.c_str());
}

} // namespace pel
