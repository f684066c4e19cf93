#pragma once
// Names that come from outside (file names, paths, a server's name, the
// texts of records that hold them) as text a window can show. A file name
// is bytes: it may be in another character set, or no text at all, and the
// toolkit wants UTF-8 (it warns, and shows nothing after a bad byte).
#include <string>

namespace pel_utils {

// UTF-8 as it is; other bytes as GLib's file-name display conversion gives
// them: a name in the file-name character set (G_FILENAME_ENCODING) reads
// as it was meant, and bytes that are no text become replacement
// characters, the rest of the name left as it is. Only for showing: what is
// stored, compared or acted on keeps the bytes.
std::string display_name(const std::string& bytes);

// A file's name or path as a row, a label, a box or a journal line shows
// it, so that two different names never look the same: a name of plain
// text as it is; any other in an escaped form, each backslash doubled, a
// tab, line feed or carriage return as "\t", "\n" or "\r", another control
// character and each byte that is no UTF-8 as "\xNN", and a blank at either
// end as "\x20". Characters that show as nothing or as a blank, or that
// turn the text around them (format characters such as U+202E or U+200B,
// other invisible ones, no-break and other spaces but the blank),
// marks drawn across the letter before them (U+0338 after "o" reads as
// "\u00f8"), and characters drawn as a slash (U+2044, U+2215, U+2571,
// U+27CB, U+29F8, U+FF0F: "home\u2215x" is no file x in a folder "home"),
// are shown as their code, "\uNNNN" ("\UNNNNNNNN" past U+FFFF),
// hexadecimal in lower case; so are, in a name that is not in composed form (NFC), the
// combining marks and the other characters composition would change, so
// that a decomposed "é" does not look like a composed one while accented
// names in composed form read as they are. A name is plain when it needs
// none of this, so that an escaped form, which always holds a backslash,
// is never the text of a plain name. Only for showing: what is stored,
// compared or acted on keeps the bytes.
std::string display_path(const std::string& bytes);

// The name a text in display_path's form stands for, for a person who
// edits a shown name: a text without a backslash is the name itself; in
// any other, the codes display_path writes are read back ("\\", "\t",
// "\n", "\r", "\xNN", "\uNNNN", "\UNNNNNNNN"), and a backslash that starts
// none of them (or one for a zero byte, or for no character) is itself.
// path_from_display(display_path(name)) is name for every name without a
// zero byte.
std::string path_from_display(const std::string& shown);

} // namespace pel_utils
