#pragma once
// What the daemon's answer to a cure says of the file: cured (with the cured
// content), clean, incurable, or no verdict at all. Only the daemon's own
// report lines about the object sent (or a member of it) name a verdict,
// and only when the code holds neither the error nor the abort bit: a line
// that names a threat in it makes it cured when the code says so, and
// otherwise, beside a line that names it incurable or without an error
// line beside it, incurable, and what is configured for incurable files is
// then done to the file. An answer whose code holds a bit this program
// does not know or the error or abort bit (whatever its lines name), a
// threat with an error line, a threat or cured bit without a threat named
// in the lines, an incurable line without a threat, lines that say the
// object is fine, or lines about other objects, is no verdict: the file is
// left as it is.
#include "kavexdc/daemon_result.h"
#include "scanner/pel_scanner.h"

namespace pel {

// Fills the verdict, lines, content and reason of `outcome`; the answer is
// one the daemon gave (no transport error). The cured content is shared
// with the answer, not copied.
void judge_cure_answer(const daemon_result_t& answer, cure_outcome_t& outcome);

} // namespace pel
