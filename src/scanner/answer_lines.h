#pragma once
// The report lines of a daemon's answer that is not clean. The daemon
// normally describes the object in lines of its own; an answer that came
// without them still says, in its result code and its virus names, what it
// found, and the result views and the statistics work from lines. So the
// lines are made from what the code tells (no action is taken on a file for
// lines made without a name, and no cure verdict rests on made lines):
//
//   code exactly 1                  the object could not be read
//   bit 0x1 (threat)                infected, once per virus name
//   bit 0x2 (suspicious), no 0x1    probably infected, once per virus name
//   bit 0x10 (error), neither       scanning of the object was aborted
//   bit 0x20 (aborted), neither     the same
//   none of these                   infected for each name the daemon gave,
//                                   otherwise probably infected
//
// The code does not tell an advertising, dialer, joke, riskware or hacking
// program from a virus (all carry the threat bit), a modification from a
// suspicion (both carry the suspicious bit), nor which of several names goes
// with which bit: those stay with the kind above.
#include <cstdint>
#include <string>
#include <vector>

#include "kavexdc/daemon_result.h"

namespace pel {

// The bits of the daemon's result code this program knows.
namespace answer_code {
const uint32_t threat = 0x1;
const uint32_t suspicious = 0x2;
const uint32_t error = 0x10;
const uint32_t aborted = 0x20;
// Either announces the cured content after the lists.
const uint32_t cured = 0x100 | 0x80000;
// Alone: nothing found.
const uint32_t clean = 0x100000;
// The code of an object that could not be read at all.
const uint32_t read_error = 1;
const uint32_t known = threat | suspicious | error | aborted | cured | clean;

// A code with a bit this program does not know: nothing it says can be
// trusted to be a verdict.
inline bool unknown(uint32_t code) { return (code & ~known) != 0; }
} // namespace answer_code

// The answer's own report lines, or lines made from its code and names when
// it has none. The answer is one the daemon gave (no transport error).
std::vector<std::string> answer_lines(const daemon_result_t& answer);

} // namespace pel
