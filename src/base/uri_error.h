#pragma once
// A text given as a file's address (a "file://" URI) that names no file:
// an escape in it is malformed, or it names a place on another computer.
// The address and the reason travel with the message, so that whoever tells
// the person can say which address is wrong and why.
#include <string>

#include "base/pel_error.h"

namespace pel {

class uri_error_t : public pel_error_t {
public:
    // The message is the address, " - " and the reason.
    uri_error_t(const std::string& uri, const std::string& reason)
        : pel_error_t("", uri + " - " + reason), uri_(uri), reason_(reason) {}

    const std::string& uri() const { return uri_; }
    const std::string& reason() const { return reason_; }

private:
    std::string uri_;
    std::string reason_;
};

} // namespace pel
