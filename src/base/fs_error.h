#pragma once
// The one form of failure of the file operations: the errno in the generic
// category with the path as the text ("<path>: <description>"), the path as
// display_path shows it: the text is read by people, in the log and in the
// journal, and must name the one file it is about.
#include <string>

#include <boost/system/system_error.hpp>

#include "base/display_name.h"

namespace fs {

[[noreturn]] inline void throw_system_error(int err, const std::string& path) {
    throw boost::system::system_error(err, boost::system::generic_category(), pel_utils::display_path(path));
}

// The same with words before the path ("<words><path>: <description>"),
// taken as they are.
[[noreturn]] inline void throw_system_error(int err, const std::string& words, const std::string& path) {
    throw boost::system::system_error(err, boost::system::generic_category(), words + pel_utils::display_path(path));
}

} // namespace fs
