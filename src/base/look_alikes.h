#pragma once
// What Unicode's own data says a character or a name reads as, for a name
// set inside a sentence a person must read right (see quoted_name.h). The
// data is ICU's: its confusable mappings (the skeletons of its spoof
// checker), its character properties and its script rules for identifiers.
// Safe from any thread.
#include <cstddef>
#include <cstdint>

namespace pel_utils {

// Whether the character, above ASCII, reads as a slash, a backslash, a
// quote, an apostrophe, a full stop or a dash: its skeleton (Unicode's
// confusable mapping), or that of its compatibility form (NFKC: the
// fullwidth solidus is a slash there), holds one of them, or Unicode names
// it a quotation mark (Quotation_Mark, or the line-break class of quotes)
// or a dash (Dash). True for every character when ICU's data cannot be
// had: then no character is taken for plain text.
bool reads_as_punctuation(uint32_t c);

// Whether a name (UTF-8, one part of a path) mixes scripts in a way
// Unicode's rules for identifiers flag: beyond the highly restrictive level
// (one script, or Latin with the scripts of Chinese, Japanese or Korean),
// or digits of more than one numbering system. A Cyrillic "a" in a Latin
// name is flagged; a name all in one script is not. True when ICU's data
// cannot be had.
bool mixes_scripts(const char* text, std::size_t length);

} // namespace pel_utils
