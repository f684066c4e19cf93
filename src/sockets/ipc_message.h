#pragma once
// A message of the on-access monitor for the journal: an untranslated format
// string in Boost.Format syntax with untranslated arguments, carried as the
// "archive" argument of the "message" command.
#include <string>
#include <vector>

#include <boost/function.hpp>

namespace kavex {
namespace ipc {

class message_t {
public:
    typedef boost::function<std::string(const std::string&)> translate_t;

    message_t() : priority(6) {}
    explicit message_t(const std::string& fmt) : priority(6), format(fmt) {}

    // The format and each argument passed through `translate`, the arguments
    // put into the format in order. A missing argument prints as nothing and
    // a surplus one is dropped; a malformed format string throws.
    std::string str(const translate_t& translate) const;

    // The archive text (with header, without a final line feed).
    std::string get_archive() const;
    // Fills the message from an archive text and returns it; throws
    // archive_error_t on malformed text and leaves the message unchanged.
    message_t& load_archive(const std::string& text);

    std::string component;
    int priority;
    std::string format;
    std::vector<std::string> args;
};

} // namespace ipc
} // namespace kavex
