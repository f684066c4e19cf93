#pragma once
// A path the command line asks to scan that cannot be found: it does not
// exist, a folder on the way to it cannot be searched, or it is a file
// address that names no file. The path travels with the message, so that
// whoever reports the failure can say what is wrong with which path rather
// than that the program failed.
#include <string>

#include "base/pel_error.h"
#include "base/uri_error.h"

namespace pel {

class scan_path_error_t : public pel_error_t {
public:
    // The message is the argument as given, " - " and the system's
    // description of err; `path` is the local path it names (a file URI
    // decoded), as a person knows it.
    scan_path_error_t(const std::string& argument, const std::string& path, int err)
        : pel_error_t("", argument, err), path_(path) {}
    // The argument was a file address that names no file: the message is
    // the address, " - " and why; path() is the address as given.
    explicit scan_path_error_t(const uri_error_t& bad)
        : pel_error_t("", bad.what()), path_(bad.uri()), bad_address_(bad.reason()) {}

    const std::string& path() const { return path_; }
    // Why the argument, a file address, names no file; empty for a path
    // that could not be found.
    const std::string& bad_address() const { return bad_address_; }

private:
    std::string path_;
    std::string bad_address_;
};

} // namespace pel
