#pragma once
// The fields a person fills for the central-protection agent's server, in the
// agent configuration dialog and in the editable central-protection page, and
// the checks both make before anything is handed to the configuration script
// or the agent: what is refused in one is refused in the other, in the same
// words.
#include <string>

#include <boost/optional.hpp>

namespace pel_utils {

// A server port as text, as the script prints it or a port field shows it:
// the number when the text is a plain decimal number from 1 to 65535, else 0.
int port_of(const std::string& text);

// The fields as the form holds them at the press of its button.
struct agent_server_fields_t {
    std::string address;
    // The port field's text, never its own value, which keeps the last number
    // while the text is empty and turns a number past its range into 65535.
    std::string port_text;
    // The key file's name; "" for none.
    std::string key_file;
    // False while the key file could not be read and the person gave none:
    // "none" must not be sent for it.
    bool key_file_known = true;
    // The credentials, in the dialog only; "" elsewhere.
    std::string login;
    std::string password;
};

enum class agent_field_t { address, port, key_file, login, password };

struct agent_field_refusal_t {
    agent_field_t field;
    // Translated: what is wrong with the field and what to do.
    std::string text;
};

// The first field, in the forms' order, that cannot be sent as it is: a line
// break or another control character in any field (the script stores each
// value as one line, the agent reads the credentials as two), an empty
// address, a port that is no whole number from 1 to 65535, a key file that
// is unknown or whose name is not UTF-8 (it would not come back from the
// script as it is). None when every field can go. `button` is the
// translated name of the button that sends them, which a text asks the
// person to press again.
boost::optional<agent_field_refusal_t> refused_agent_field(const agent_server_fields_t& given,
                                                           const std::string& button);

} // namespace pel_utils
