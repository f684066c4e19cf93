#pragma once
// What Unicode's own data says a character or a name reads as, for a name
// set inside a sentence a person must read right (see quoted_name.h). The
// data is ICU's: its confusable mappings (the skeletons of its spoof
// checker), its character properties and classes, and its script rules for
// identifiers. Safe from any thread.
#include <cstddef>
#include <cstdint>

namespace pel_utils {

// Whether the character, above ASCII, may be drawn as a slash, a backslash,
// a quote, an apostrophe, a full stop or a dash:
// - its skeleton (Unicode's confusable mapping), or that of its
//   compatibility form (NFKC: the fullwidth solidus is a slash there) or of
//   its other letter case (the capital saltillo, whose small one reads as an
//   apostrophe), holds one of them, or is the skeleton of one of Unicode's
//   dashes or quotation marks (U+4E00 and U+2500 read as the em dash does);
// - or Unicode names it a quotation mark (Quotation_Mark, or the line-break
//   class of quotes) or a dash (Dash);
// - or it is of a class of Unicode's that a name's letters never are, and
//   whose members are drawn as such strokes, dots and marks: dashes,
//   opening and closing quotes, other punctuation (stops, middle dots,
//   apostrophes), accents drawn alone (U+02F5), mathematical symbols (minus
//   signs, U+23AF), and the lines and strokes of the box-drawing and CJK
//   stroke blocks.
// Letters, digits and marks of any script, brackets, connectors, currency
// signs and other symbols (emoji) are none of these unless the confusable
// data says so. True for every character when ICU's data cannot be had:
// then no character is taken for plain text.
bool reads_as_punctuation(uint32_t c);

// Whether a name (UTF-8, one part of a path) mixes scripts in a way
// Unicode's rules for identifiers flag: beyond the highly restrictive level
// (one script, or Latin with the scripts of Chinese, Japanese or Korean),
// or digits of more than one numbering system. A Cyrillic "a" in a Latin
// name is flagged; a name all in one script is not. True when ICU's data
// cannot be had.
bool mixes_scripts(const char* text, std::size_t length);

// Whether a name (UTF-8, one part of a path) that is not plain ASCII reads
// as one that is: Unicode's confusable data reads each of its characters as
// ASCII (its skeleton is ASCII, and that ASCII name has the same one), as a
// name all of Cyrillic letters may read as "paypal". False for plain ASCII;
// true for any other name when ICU's data cannot be had.
bool reads_as_ascii_name(const char* text, std::size_t length);

} // namespace pel_utils
