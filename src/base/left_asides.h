#pragma once
// The temporary files that a store of the program's own files leaves behind
// when the program is ended between writing the new content aside and
// putting it in place (see file_aside.h): nothing else ever removes them.
#include <string>
#include <vector>

namespace pel_utils {

// Removes, in the folder `dir` itself, each regular file of this user whose
// name is the temporary name of one of `names` (is_aside_name); nothing else,
// and nothing below the folder. No link is followed, the folder's own name
// included. Returns the names removed; one that cannot be removed is
// logged and left.
std::vector<std::string> remove_left_asides(const std::string& dir, const std::vector<std::string>& names);

} // namespace pel_utils
