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

} // namespace pel_utils
