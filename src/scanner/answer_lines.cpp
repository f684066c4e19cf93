#include "scanner/answer_lines.h"

#include <cstdint>

namespace pel {

namespace {

// Bits of the daemon's result code, besides the clean code 0x100000.
const uint32_t threat_bit = 0x1;
const uint32_t suspicious_bit = 0x2;
const uint32_t error_bit = 0x10;
// The code of an object that could not be read at all.
const uint32_t read_error_code = 1;

std::vector<std::string> named(const daemon_result_t& answer, const std::string& phrase) {
    std::vector<std::string> lines;
    for (const std::string& name : answer.viruses())
        lines.push_back(answer.path() + phrase + name);
    if (lines.empty())
        lines.push_back(answer.path() + phrase + "unknown threat");
    return lines;
}

} // namespace

std::vector<std::string> answer_lines(const daemon_result_t& answer) {
    if (!answer.report().empty())
        return answer.report();
    const uint32_t code = answer.code();
    if (code == read_error_code)
        return std::vector<std::string>(1, answer.path() + " - read error!");
    if (code & threat_bit)
        return named(answer, " infected with ");
    if (code & suspicious_bit)
        return named(answer, " probably infected with ");
    if (code & error_bit)
        return std::vector<std::string>(1, answer.path() + " - scanning of this object is aborted");
    // A code that tells nothing known: a virus named is still a virus; with
    // no name either, the object is only known not to be clean.
    if (!answer.viruses().empty())
        return named(answer, " infected with ");
    return named(answer, " probably infected with ");
}

} // namespace pel
