#pragma once
// Something that is not the program's own lies where the program keeps one of
// its files or folders, so that it cannot make or open it there. The place
// travels with the message, so that whoever reports the failure can name it.
#include <string>

#include "base/pel_error.h"

namespace pel {

class path_in_way_error_t : public pel_error_t {
public:
    // `text` is the whole message; `path` is what lies in the way.
    path_in_way_error_t(const std::string& path, const std::string& text) : pel_error_t("", text), path_(path) {}

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace pel
