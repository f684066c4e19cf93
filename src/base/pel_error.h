#pragma once
// The program's own exception: a title, a text and an optional errno.
#include <cstring>
#include <stdexcept>
#include <string>

namespace pel {

class pel_error_t : public std::logic_error {
public:
    // The message is the title immediately followed by the text; callers that
    // want a separator put it into one of the two strings.
    pel_error_t(const std::string& title, const std::string& text)
        : std::logic_error(title + text), title_(title), text_(text), errno_(0) {}

    // The message is the text, followed by " - " and the system's description
    // of the errno when it is not 0. The title is kept but not shown.
    pel_error_t(const std::string& title, const std::string& text, int err)
        : std::logic_error(compose(text, err)), title_(title), text_(text), errno_(err) {}

    const std::string& str() const { return text_; }
    const std::string& title() const { return title_; }
    int error_number() const { return errno_; }

private:
    static std::string compose(const std::string& text, int err) {
        if (err == 0)
            return text;
        char buf[256];
        // GNU strerror_r returns the text, which may or may not be buf.
        const char* msg = strerror_r(err, buf, sizeof buf);
        return text + " - " + msg;
    }

    std::string title_;
    std::string text_;
    int errno_;
};

} // namespace pel
