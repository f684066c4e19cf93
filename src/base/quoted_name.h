#pragma once
// A file's name or path set apart inside a sentence that a person must read
// right before they act on it (a question for root's password): in double
// quotes, shown as display_path shows it, and with every character that
// could pass for the quotes around it or for the sentence's own punctuation
// written as its code ("\x22" for the quote, "\uNNNN" for a look-alike quote,
// slash or dash), so that no part of a name reads as part of the sentence.
// Only for showing.
#include <string>

namespace pel_utils {

std::string quoted_path(const std::string& bytes);

} // namespace pel_utils
