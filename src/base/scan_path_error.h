#pragma once
// A path the command line asks to scan that cannot be found: it does not
// exist, or a folder on the way to it cannot be searched. The path travels
// with the message, so that whoever reports the failure can say what is
// wrong with which path rather than that the program failed.
#include <string>

#include "base/pel_error.h"

namespace pel {

class scan_path_error_t : public pel_error_t {
public:
    // The message is the argument as given, " - " and the system's
    // description of err; `path` is the local path it names (a file URI
    // decoded), as a person knows it.
    scan_path_error_t(const std::string& argument, const std::string& path, int err)
        : pel_error_t("", argument, err), path_(path) {}

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace pel
