#pragma once
// What the daemon's answer to a cure says of the file: cured (with the cured
// content), clean, incurable, or no verdict at all. Only an answer that
// names the object incurable, or names a threat without the error or abort
// bits, makes it incurable: what is configured for incurable files is then
// done to the file. An answer whose code holds a bit this program does not
// know, a threat with an error or abort bit, an error line, or an answer
// that names nothing is no verdict: the file is left as it is.
#include "kavexdc/daemon_result.h"
#include "scanner/pel_scanner.h"

namespace pel {

// Fills the verdict, lines, content and reason of `outcome`; the answer is
// one the daemon gave (no transport error).
void judge_cure_answer(const daemon_result_t& answer, cure_outcome_t& outcome);

} // namespace pel
