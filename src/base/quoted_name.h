#pragma once
// A file's name or path set apart inside a sentence that a person must read
// right before they act on it (a question for root's password): in double
// quotes, shown as display_path shows it, and with every character that
// could pass for the quotes around it or for the sentence's own punctuation
// written as its code ("\x22" for the quote, "\uNNNN", or "\UNNNNNNNN" past
// U+FFFF, for a character Unicode's data reads as a quote, an apostrophe, a
// slash, a backslash, a full stop or a dash: see look_alikes.h), so that no
// part of a name reads as part of the sentence. In a part of the path that
// could pass for another name, every character beyond ASCII is written as
// its code: one that mixes scripts in a way Unicode's rules for identifiers
// flag (a Cyrillic "a" in a Latin name), or one that Unicode's confusable
// data reads as a name of plain ASCII (a name of Cyrillic letters that reads
// as "paypal"). Names in one script that read as no ASCII name (Japanese,
// Greek or Cyrillic words) are shown as they are, but for their look-alikes
// of punctuation. A name of plain ASCII is never looked up in Unicode's
// data. Only for showing.
#include <string>

namespace pel_utils {

std::string quoted_path(const std::string& bytes);

} // namespace pel_utils
