/*
 * Maps the agent's state and code pair to predicates and translated texts for the user; nice_desc
 * builds the user's line from status_desc, error_desc and require_reconfigure.
 */
#include "agent/agent_status.h"

#include <libintl.h>

#include <boost/format.hpp>

namespace pel {

namespace {

// A translated "%s - %d" text for a value the tables do not know.
std::string unknown(const char* text, int value) { return (boost::format("%s - %d") % gettext(text) % value).str(); }

// Only states 3 and 4 carry a meaningful code, so checks that depend on the code test this first.
bool detailed_state(int state) { return state == 3 || state == 4; }

} // namespace

bool pel_agent_status_t::es_ok() const { return state_ == 2; }

bool pel_agent_status_t::es_online() const { return state_ == 2 && code_ == 0; }

bool pel_agent_status_t::es_wait() const { return state_ == 3; }

bool pel_agent_status_t::agent_standalone() const { return state_ == 1; }

bool pel_agent_status_t::bad_creds() const { return code_ == 3; }

bool pel_agent_status_t::require_login() const { return detailed_state(state_) && code_ == 4; }

bool pel_agent_status_t::require_reconfigure() const {
    // No answer (-1) and standalone (1) call for new settings whatever the code is.
    if (state_ == -1 || state_ == 1)
        return true;
    if (!detailed_state(state_))
        return false;
    // Codes 1, 2, 3, 4, 5 and 7: server, key, credentials or approval are
    // wrong. 0 (waiting for approval) and 6 (receiving data) pass by themselves.
    const unsigned code = static_cast<unsigned>(code_);
    // 0xbe is binary 10111110, with bits 1-5 and 7 set: code 5 gives (0xbe >> 5) & 1 = 1, and code
    // 6 gives 0. The code <= 7 test keeps the shift in range, and a negative code becomes a large
    // unsigned value and fails it.
    return code <= 7 && ((0xbeu >> code) & 1u) != 0;
}

std::string pel_agent_status_t::status_desc() const {
    switch (state_) {
    case -1:
        return gettext("Unable to connect to central protection server");
    case 0:
        return gettext("Agent is not responding");
    case 1:
        return gettext("Agent is operating in standalone mode");
    case 2:
        return gettext("Agent is ready");
    case 3:
        return gettext(" Agent is temporarily unavailable");
    case 4:
        return gettext("Agent error");
    default:
        return unknown("Agent has encountered an unknown status", state_);
    }
}

std::string pel_agent_status_t::error_desc() const {
    // While the state is 2, any code is ignored and there is no error text.
    if (es_ok())
        return std::string();
    switch (code_) {
    case 0:
        return gettext("Waiting approval from administrator of anti-virus network");
    case 1:
        return gettext("Invalid server name/port");
    case 2:
        return gettext("Invalid public key");
    case 3:
        return gettext("Authentication error");
    case 4:
        return gettext("Login and password are required");
    case 5:
        return gettext("Request for approval has been rejected");
    case 6:
        return gettext(
            "Agent is receiving data from the central protection server. Please wait until data "
            "transfer is complete.");
    case 7:
        return gettext("Provided public key does not belong to the specified server.");
    default:
        return unknown("Agent has encountered an unknown error", code_);
    }
}

std::string pel_agent_status_t::nice_desc() const {
    // Receiving data (state 3, code 6) shows only the detail. Otherwise, state 4 with code 1, for
    // example, gives "Agent error: Invalid server name/port, please specify correct connection
    // settings."
    if (state_ == 3 && code_ == 6)
        return error_desc();
    std::string text = status_desc();
    if (detailed_state(state_))
        text += ": " + error_desc();
    // Standalone (state 1) gets the advice too, but without an error part, because only states 3
    // and 4 add one.
    if (require_reconfigure())
        text += std::string(", ") + gettext("please specify correct connection settings.");
    return text;
}

} // namespace pel
