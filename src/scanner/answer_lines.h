#pragma once
// The report lines of a daemon's answer that is not clean. The daemon
// normally describes the object in lines of its own; an answer that came
// without them still says, in its result code and its virus names, what it
// found, and the result views, the statistics and the automatic action all
// work from lines. So the lines are made from what the code tells:
//
//   code exactly 1                  the object could not be read
//   bit 0x1 (threat)                infected, once per virus name
//   bit 0x2 (suspicious), no 0x1    probably infected, once per virus name
//   bit 0x10 (error), neither       scanning of the object was aborted
//   none of these                   infected for each name the daemon gave,
//                                   otherwise probably infected
//
// The code does not tell an advertising, dialer, joke, riskware or hacking
// program from a virus (all carry the threat bit), a modification from a
// suspicion (both carry the suspicious bit), nor which of several names goes
// with which bit: those stay with the kind above.
#include <string>
#include <vector>

#include "kavexdc/daemon_result.h"

namespace pel {

// The answer's own report lines, or lines made from its code and names when
// it has none. The answer is one the daemon gave (no transport error).
std::vector<std::string> answer_lines(const daemon_result_t& answer);

} // namespace pel
