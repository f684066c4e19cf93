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

// A file's name or path as a row or a label shows it, so that two different
// names never look the same: a name of plain text as it is; any other in
// an escaped form, each backslash doubled, a tab, line feed or carriage
// return as "\t", "\n" or "\r", another control character and each byte
// that is no UTF-8 as "\xNN" (hexadecimal), and a blank at either end as
// "\x20". A name is plain when it is UTF-8 and holds no backslash, no control
// character and no white space at its ends, so that an escaped form, which
// always holds a backslash, is never the text of a plain name. Only for
// showing: what is stored, compared or acted on keeps the bytes.
std::string display_path(const std::string& bytes);

} // namespace pel_utils
