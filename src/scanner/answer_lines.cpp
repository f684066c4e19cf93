#include "scanner/answer_lines.h"

#include <cstdint>

namespace pel {

namespace {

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
    if (code == answer_code::read_error)
        return std::vector<std::string>(1, answer.path() + " - read error!");
    if (code & answer_code::threat)
        return named(answer, " infected with ");
    if (code & answer_code::suspicious)
        return named(answer, " probably infected with ");
    if (code & (answer_code::error | answer_code::aborted))
        return std::vector<std::string>(1, answer.path() + " - scanning of this object is aborted");
    // A code that tells nothing known: a virus named is still a virus; with
    // no name either, the object is only known not to be clean.
    if (!answer.viruses().empty())
        return named(answer, " infected with ");
    return named(answer, " probably infected with ");
}

} // namespace pel
