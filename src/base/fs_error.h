#pragma once
// The one form of failure of the file operations: the errno in the generic
// category with the path as the text ("<path>: <description>").
#include <string>

#include <boost/system/system_error.hpp>

namespace fs {

[[noreturn]] inline void throw_system_error(int err, const std::string& path) {
    throw boost::system::system_error(err, boost::system::generic_category(), path);
}

} // namespace fs
