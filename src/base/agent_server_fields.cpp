/*
 * Checks the fields a person gave for the agent's server before they are sent, and reads a port
 * from its text. refused_agent_field works out every check up front into a table in the forms'
 * field order and returns the first one that fails, so a field with several faults is refused for
 * the first of them in the list.
 */
#include "base/agent_server_fields.h"

#include <libintl.h>

#include <glib.h>

#include "base/script_value.h"
#include "base/text_utils.h"

namespace pel_utils {

int port_of(const std::string& text) {
    // Five digits at most keeps std::stoi within int's range; 99999 passes here and is then
    // refused by the bound, and "0" yields 0 like every refusal.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int port = std::stoi(text);
    return port <= 65535 ? port : 0;
}

boost::optional<agent_field_refusal_t> refused_agent_field(const agent_server_fields_t& given,
                                                           const std::string& button) {
    const char* const b = button.c_str();
    // The control-character row for the address comes before the emptiness row, so an address
    // holding only a line break is refused for the line break.
    const struct {
        bool refused;
        agent_field_t field;
        std::string text;
    } checks[] = {
        {has_control_character(given.address), agent_field_t::address,
         format(gettext("The server address holds a line break or another control character. Remove it and press "
                        "%s again."),
                b)},
        {given.address.empty(), agent_field_t::address, gettext("address is empty!")},
        {port_of(given.port_text) == 0, agent_field_t::port,
         format(gettext("The server port must be a whole number from 1 to 65535. Enter it and press %s again."), b)},
        {!given.key_file_known, agent_field_t::key_file,
         format(gettext("The public key file could not be read. Choose the file again, or press Clear for none, and "
                        "press %s again."),
                b)},
        {has_control_character(given.key_file), agent_field_t::key_file,
         gettext("The name of the key file holds a line break or another control character. Choose the file again "
                 "or clear it.")},
        {!g_utf8_validate(given.key_file.data(), static_cast<gssize>(given.key_file.size()), nullptr),
         agent_field_t::key_file,
         gettext("The name of the key file is not UTF-8 text, so it could not be read back. Rename the file or "
                 "choose another one.")},
        {has_control_character(given.login), agent_field_t::login,
         format(gettext("The login holds a line break or another control character. Remove it and press %s again."),
                b)},
        {has_control_character(given.password), agent_field_t::password,
         format(gettext("The password holds a line break or another control character. Remove it and press %s "
                        "again."),
                b)},
    };
    // Only the first refused row is returned; when no row is refused, every field may be sent.
    for (const auto& c : checks)
        if (c.refused)
            return agent_field_refusal_t{c.field, c.text};
    return boost::none;
}

} // namespace pel_utils
